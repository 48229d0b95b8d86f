/** One group of recent events as get_alert_data answers it; every member is a text. */
export interface AlertRow {
  duplicates: string;
  earliest_time: string;
  event_id: string;
  latest_time: string;
  level_display_name: string;
  log_name: string;
  message: string;
}

/** The one card shown when there is nothing to report; the time is taken when the list is drawn. */
export function placeholderRow(now: Date = new Date()): AlertRow {
  const time = now.toLocaleString();
  return {
    event_id: '420',
    level_display_name: 'Information',
    message: 'System Status|There are no alerts.',
    latest_time: time,
    earliest_time: time,
    log_name: 'System',
    duplicates: '0',
  };
}

/** The lower-cased level name; an empty one reads as information. */
export function alertLevel(row: Pick<AlertRow, 'level_display_name'>): string {
  return row.level_display_name.toLowerCase() || 'information';
}

/**
 * A message is "first|second|...": the first piece is the headline and the
 * second, when there is one, its detail. Later pieces are not shown.
 */
export function splitMessage(message: string): { headline: string; detail: string } {
  const [headline = '', detail = ''] = message.split('|');
  return { headline, detail };
}

/**
 * One alert group, as the back end groups them: a card keeps its state (a
 * failed ask's mark) while its group stays listed, wherever it moves.
 */
export function alertGroupKey(row: AlertRow): string {
  return JSON.stringify([row.event_id, row.log_name, row.message, row.level_display_name]);
}
