import { AlertCard } from './AlertCard';
import { useAlertData } from './AlertDataProvider';
import styles from './AlertList.module.css';
import { alertGroupKey, placeholderRow } from './alertRow';

/** The alert groups, newest first, or one placeholder card when there are none. */
export function AlertList() {
  const { query } = useAlertData();
  if (query.isPending) return <>Scanning System Alerts...</>;
  const rows = query.data && query.data.length > 0 ? query.data : [placeholderRow()];
  return (
    <div className={styles.alertsContainer}>
      {rows.map((row) => (
        <AlertCard key={alertGroupKey(row)} data={row} />
      ))}
    </div>
  );
}
