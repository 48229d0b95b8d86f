import { BrowserRouter } from 'react-router';
import { AppQueryProvider } from '../shared/AppQueryProvider';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { ThemeWatcher } from '../shared/ThemeWatcher';
import { ConfigProvider } from './config/ConfigProvider';
import { AppLayout } from './layout/AppLayout';

export function MainRoot() {
  return (
    <AppQueryProvider>
      <SettingsProvider>
        <ThemeWatcher />
        <ConfigProvider>
          <BrowserRouter>
            <AppLayout />
          </BrowserRouter>
        </ConfigProvider>
      </SettingsProvider>
    </AppQueryProvider>
  );
}
