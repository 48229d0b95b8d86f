import { AppQueryProvider } from '../shared/AppQueryProvider';
import { AskTobikProvider } from '../shared/ask';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { ThemeWatcher } from '../shared/ThemeWatcher';
import { AlertDataProvider } from './AlertDataProvider';
import { AlertList } from './AlertList';

export function AlertRoot() {
  return (
    <AppQueryProvider>
      <SettingsProvider>
        <ThemeWatcher />
        <AskTobikProvider>
          <AlertDataProvider>
            <AlertList />
          </AlertDataProvider>
        </AskTobikProvider>
      </SettingsProvider>
    </AppQueryProvider>
  );
}
