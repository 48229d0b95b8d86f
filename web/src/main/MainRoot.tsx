import { BrowserRouter } from 'react-router';
import { AppQueryProvider } from '../shared/AppQueryProvider';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { ThemeWatcher } from '../shared/ThemeWatcher';
import { ConfigProvider } from './config/ConfigProvider';
import { AppLayout } from './layout/AppLayout';
import { TableDataProvider } from './tableData/TableDataProvider';

export function MainRoot() {
  return (
    <AppQueryProvider>
      <SettingsProvider>
        <ThemeWatcher />
        <ConfigProvider>
          <TableDataProvider>
            <BrowserRouter>
              <AppLayout />
            </BrowserRouter>
          </TableDataProvider>
        </ConfigProvider>
      </SettingsProvider>
    </AppQueryProvider>
  );
}
