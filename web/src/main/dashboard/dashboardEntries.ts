import type { UserDataConfig } from '../../shared/userData/userDataTypes';
import type { ChartDescription } from '../charts/ChartCard';
import { chartDescriptionsOf } from '../charts/chartDescriptions';
import { tablesOf } from '../tableData/tableRequests';

export interface DashboardEntry {
  table: string;
  key: string;
  chart: ChartDescription;
}

/** Every chart of every table, in configuration order. */
export function dashboardEntries(cfg: UserDataConfig): DashboardEntry[] {
  return tablesOf(cfg).flatMap((table) =>
    chartDescriptionsOf(table.charts).map((chart) => ({ table: table.tableName, key: chart.chartKey, chart })));
}
