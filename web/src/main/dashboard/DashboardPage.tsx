import { useMemo } from 'react';
import { ChartCard } from '../charts/ChartCard';
import { useConfig } from '../config/ConfigProvider';
import { useElementSize } from '../sizing/useElementSize';
import { useChartData } from '../tableData/tableDataQueries';
import { dashboardEntries } from './dashboardEntries';
import { dashboardLayout } from './dashboardLayout';
import styles from './DashboardPage.module.css';

/** Every configured chart, unfiltered, in a grid whose columns and chart height follow the page's width. */
export function DashboardPage() {
  const { cfg } = useConfig();
  const entries = useMemo(() => dashboardEntries(cfg), [cfg]);
  const requests = useMemo(
    () => entries.map((e) => ({ table: e.table, chartKey: e.key, includeFilters: false })),
    [entries],
  );
  const results = useChartData(requests);
  const [containerRef, size] = useElementSize<HTMLDivElement>();
  const { columns, chartHeight } = dashboardLayout(size?.width ?? 0);

  return (
    <div className={styles.dashboardContainer} ref={containerRef}>
      <div className={styles.header}>
        <h1 className={styles.title}>Dashboard</h1>
      </div>
      <div className={styles.grid} style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        {entries.map((entry, i) => (
          <div className={styles.card} key={`${entry.table}::${entry.key}`} data-chart-id={`${entry.table}::${entry.key}`}>
            <div className={styles.chartWrapper} style={{ minHeight: chartHeight }}>
              <ChartCard chart={entry.chart} data={results[i]?.data} isLoading={results[i]?.isLoading}
                style={{ width: '100%', height: chartHeight }} />
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
