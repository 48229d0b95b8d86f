import { Maximize2, Minimize2 } from 'lucide-react';
import { useMemo, type CSSProperties, type ReactNode } from 'react';
import type { ChartSpec } from '../../shared/userData/userDataTypes';
import { useElementSize } from '../sizing/useElementSize';
import type { TableRow } from '../tableData/tableRequests';
import { AreaChartView } from './AreaChartView';
import { BarChartView } from './BarChartView';
import styles from './ChartCard.module.css';
import type { ChartViewProps } from './ChartFrame';
import { useDrawnValue } from './drawTurns';
import { LineChartView } from './LineChartView';
import { PieChartView } from './PieChartView';
import { shapeChartRows } from './shapeChartRows';

/** A chart description as the configuration holds it; a chart given as plain text has only a key and a title. */
export type ChartDescription = Pick<ChartSpec, 'chartKey' | 'title'> & Partial<ChartSpec>;

export interface ChartCardProps {
  chart: ChartDescription;
  data?: TableRow[];
  isLoading?: boolean;
  style?: CSSProperties;
  isFocused?: boolean;
  /** Given, it adds the focus button. */
  onFocus?: () => void;
}

const VIEWS: Record<string, (props: ChartViewProps) => ReactNode> = {
  bar: BarChartView,
  line: LineChartView,
  area: AreaChartView,
  pie: PieChartView,
};

/** One chart with its title, its loading and empty states, and an optional focus button. */
export function ChartCard({ chart, data, isLoading = false, style, isFocused = false, onFocus }: ChartCardProps) {
  const { chartType, xColumn = '', yColumn = '', legendColumn } = chart;
  const shaped = useMemo(
    () => (data && data.length > 0 ? shapeChartRows(data, { xColumn, yColumn, legendColumn }) : undefined),
    [data, xColumn, yColumn, legendColumn],
  );
  const [areaRef, areaSize] = useElementSize<HTMLDivElement>();
  const visible = areaSize !== null && areaSize.width > 0 && areaSize.height > 0;

  // The type comes from a stored configuration: only the four views' own names count.
  const View = typeof chartType === 'string' && Object.hasOwn(VIEWS, chartType) ? VIEWS[chartType] : undefined;
  // New rows wait for this chart's turn to draw; the drawing shown so far stays meanwhile.
  const drawnRows = useDrawnValue(View ? shaped : undefined);

  const element = useMemo(() => {
    if (!shaped) return null;
    if (!View) return <span className={styles.unsupported}>{`Unsupported chart type: ${String(chartType)}`}</span>;
    return drawnRows ? <View data={drawnRows} xKey={xColumn} yKey={yColumn} /> : null;
  }, [shaped, View, drawnRows, chartType, xColumn, yColumn]);

  if (style?.display === 'none') return null;

  const focusLabel = isFocused ? 'Show all charts' : 'Expand this chart';
  let body: ReactNode = null;
  if (visible && element) body = element;
  else if (visible && !isLoading && !shaped) body = <span className={styles.noData}>No data</span>;

  return (
    <div className={styles.container} style={style}>
      {onFocus && (
        <button type="button" className={styles.focusButton} title={focusLabel} aria-label={focusLabel} onClick={onFocus}>
          {isFocused ? <Minimize2 size={18} /> : <Maximize2 size={18} />}
        </button>
      )}
      <div className={styles.header}>
        <strong>{chart.title}</strong>
      </div>
      {isLoading && <div className={styles.loading}>Loading data…</div>}
      <div className={styles.chartArea} ref={areaRef}>
        {body}
      </div>
    </div>
  );
}
