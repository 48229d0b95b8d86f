import { AskTobikButton } from '../shared/ask';
import styles from './AlertCard.module.css';
import { alertLevel, splitMessage, type AlertRow } from './alertRow';

// The four levels with colours of their own; any other level gets the card's muted defaults.
const LEVEL_CLASSES: Record<string, string | undefined> = {
  critical: styles.critical,
  error: styles.error,
  warning: styles.warning,
  information: styles.information,
};

export function AlertCard({ data }: { data: AlertRow }) {
  const level = alertLevel(data);
  const { headline, detail } = splitMessage(data.message);
  const levelClass = LEVEL_CLASSES[level];
  return (
    <article className={levelClass ? `${styles.card} ${levelClass}` : styles.card} data-level={level}>
      <div className={styles.sidebar} />
      <div className={styles.content}>
        <div className={styles.headerRow}>
          <span>{level.toUpperCase()}</span>
          <span>{data.event_id}</span>
          {data.duplicates !== '' && <span>(x{data.duplicates})</span>}
          <div className={styles.actions}>
            <AskTobikButton data={data} contextKey="ALERT_PAGE" bypass />
          </div>
        </div>
        <div className={styles.timestamp}>{data.latest_time}</div>
        <div className={styles.detailRow}>
          <span className={styles.label}>Log:</span>
          <span>{data.log_name || 'System'}</span>
        </div>
        <div className={styles.message}>
          <strong>{headline}</strong> {detail !== '' && `- ${detail}`}
        </div>
      </div>
    </article>
  );
}
