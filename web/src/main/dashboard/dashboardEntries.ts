import type { UserDataConfig } from '../../shared/userData/userDataTypes';
import type { ChartDescription } from '../charts/ChartCard';
import { tablesOf } from '../tableData/tableRequests';

export interface DashboardEntry {
  table: string;
  key: string;
  chart: ChartDescription;
}

/**
 * Every chart of every table, in configuration order. A chart given as plain
 * text is its own key and title; one without a usable key is passed over.
 */
export function dashboardEntries(cfg: UserDataConfig): DashboardEntry[] {
  return tablesOf(cfg).flatMap((table) => {
    const charts: unknown[] = Array.isArray(table.charts) ? table.charts : [];
    return charts.flatMap((element): DashboardEntry[] => {
      if (typeof element === 'string') {
        return element ? [{ table: table.tableName, key: element, chart: { chartKey: element, title: element } }] : [];
      }
      const chart = element as ChartDescription | null;
      const key = chart?.chartKey;
      return chart && typeof key === 'string' && key ? [{ table: table.tableName, key, chart }] : [];
    });
  });
}
