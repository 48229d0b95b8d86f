import { DashboardPage } from './DashboardPage';
import styles from './DashboardRoute.module.css';

/** The route "/dashboard": the dashboard inside its page box. */
export function DashboardRoute() {
  return (
    <div className={styles.container}>
      <DashboardPage />
    </div>
  );
}
