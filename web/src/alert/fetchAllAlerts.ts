import { invokeList } from '../shared/invokeList';
import type { AlertRow } from './alertRow';

/** The recent alert groups, newest first; never fails (a failed call is logged and reads as none). */
export function fetchAllAlerts(): Promise<AlertRow[]> {
  return invokeList<AlertRow>('get_alert_data', {}, 'fetchAllAlerts');
}
