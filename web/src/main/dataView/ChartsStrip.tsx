import { useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { ChartCard } from '../charts/ChartCard';
import { chartDescriptionsOf } from '../charts/chartDescriptions';
import { useConfig } from '../config/ConfigProvider';
import { useElementSize } from '../sizing/useElementSize';
import { useChartData } from '../tableData/tableDataQueries';
import styles from './ChartsStrip.module.css';
import { rootFontPx } from './columnWidth';
import { draggedStrip, STRIP_COLLAPSED_REM, STRIP_DEFAULT_REM, stripChartWidth } from './stripLayout';

interface StripState {
  tableKey: string;
  height: number;
  collapsed: boolean;
  focused: number | null;
}

const initialStrip = (tableKey: string): StripState =>
  ({ tableKey, height: STRIP_DEFAULT_REM, collapsed: false, focused: null });

/** The table's charts, following the grid's filters, in a strip that can be resized, collapsed and focused. */
export function ChartsStrip({ tableKey }: { tableKey: string }) {
  const { getTableConfig } = useConfig();
  const table = getTableConfig(tableKey);
  const charts = useMemo(() => chartDescriptionsOf(table?.charts), [table?.charts]);
  const results = useChartData(useMemo(
    () => charts.map((chart) => ({ table: tableKey, chartKey: chart.chartKey, includeFilters: true })),
    [charts, tableKey],
  ));
  const [stripRef, size] = useElementSize<HTMLDivElement>();

  // Another table starts from the default strip.
  let [strip, setStrip] = useState(() => initialStrip(tableKey));
  if (strip.tableKey !== tableKey) {
    strip = initialStrip(tableKey);
    setStrip(strip);
  }
  // Ends a drag still running when the strip goes.
  const drag = useRef<() => void>(undefined);
  useEffect(() => () => drag.current?.(), []);

  const startResize = (event: ReactMouseEvent) => {
    event.preventDefault();
    const start = { startRem: strip.collapsed ? STRIP_COLLAPSED_REM : strip.height, startY: event.clientY };
    const onMove = (move: MouseEvent) => {
      const next = draggedStrip(start, move.clientY, rootFontPx(), window.innerHeight);
      setStrip((s) => (next.collapsed ? { ...s, collapsed: true } : { ...s, collapsed: false, height: next.height }));
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
    drag.current?.();
    drag.current = onUp;
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  };

  const toggleFocus = (i: number) => setStrip((s) => ({ ...s, focused: s.focused === i ? null : i }));
  const width = size?.width ?? 0;

  return (
    <div className={styles.container} ref={stripRef}
      style={{ height: `${strip.collapsed ? STRIP_COLLAPSED_REM : strip.height}rem` }}>
      {!strip.collapsed && (
        <div className={styles.chartsRow}>
          {charts.length === 0 && `No charts configured for ${tableKey}.`}
          {charts.map((chart, i) => {
            const focused = strip.focused === i;
            const hidden = strip.focused !== null && !focused;
            return (
              <ChartCard key={chart.chartKey} chart={chart} data={results[i]?.data} isLoading={results[i]?.isLoading}
                isFocused={focused} onFocus={() => toggleFocus(i)}
                style={{ width: stripChartWidth(width, charts.length, focused), flex: '0 0 auto', marginBottom: 0,
                  ...(hidden ? { display: 'none' } : {}) }} />
            );
          })}
        </div>
      )}
      <div className={styles.dragHandle} title="Drag to resize" onMouseDown={startResize} />
    </div>
  );
}
