import { AppQueryProvider } from '../shared/AppQueryProvider';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { ThemeWatcher } from '../shared/ThemeWatcher';
import styles from './AlertRoot.module.css';

export function AlertRoot() {
  return (
    <AppQueryProvider>
      <SettingsProvider>
        <ThemeWatcher />
        <main className={styles.alertPage}>
          <h1 className={styles.title}>Alerts</h1>
          <p className={styles.note}>The alert list is not available yet.</p>
        </main>
      </SettingsProvider>
    </AppQueryProvider>
  );
}
