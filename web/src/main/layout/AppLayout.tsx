import { AppRoutes } from '../AppRoutes';
import { LoginModal } from '../auth/LoginModal';
import { LastPageTracker } from '../routing/LastPageTracker';
import styles from './AppLayout.module.css';
import { TitleBar } from './TitleBar';

export function AppLayout() {
  return (
    <div className={styles.appContainer}>
      <LastPageTracker />
      <TitleBar />
      <LoginModal />
      <main className={styles.pageContainer}>
        <AppRoutes />
      </main>
    </div>
  );
}
