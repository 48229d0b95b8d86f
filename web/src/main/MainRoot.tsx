import { BrowserRouter } from 'react-router';
import { AppQueryProvider } from '../shared/AppQueryProvider';
import { AskTobikProvider } from '../shared/ask';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { ThemeWatcher } from '../shared/ThemeWatcher';
import { AuthenticationProvider } from './auth/AuthenticationProvider';
import { FeatureFlagsProvider } from './auth/FeatureFlagsProvider';
import { ConfigProvider } from './config/ConfigProvider';
import { AppLayout } from './layout/AppLayout';
import { TableDataProvider } from './tableData/TableDataProvider';
import { ToolsProvider } from './toolbox/ToolsProvider';

export function MainRoot() {
  return (
    <AppQueryProvider>
      <SettingsProvider>
        <ThemeWatcher />
        <AuthenticationProvider>
          <FeatureFlagsProvider>
            <ToolsProvider>
              <ConfigProvider>
                <TableDataProvider>
                  <BrowserRouter>
                    <AskTobikProvider>
                      <AppLayout />
                    </AskTobikProvider>
                  </BrowserRouter>
                </TableDataProvider>
              </ConfigProvider>
            </ToolsProvider>
          </FeatureFlagsProvider>
        </AuthenticationProvider>
      </SettingsProvider>
    </AppQueryProvider>
  );
}
