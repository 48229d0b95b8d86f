// Fixed pixels: twice the container's padding, the grid gap, and a 320-pixel
// minimum column plus one gap (at the default font size).
const PADDING = 24;
const GAP = 12;
const COLUMN_STEP = 332;

export interface DashboardLayout {
  columns: number;
  chartHeight: number;
}

/** Columns and chart height for the container's width (0 before it is measured). */
export function dashboardLayout(width: number): DashboardLayout {
  const inner = Math.max(0, width - PADDING);
  const columns = inner === 0 ? 1 : Math.min(4, Math.max(1, Math.floor((inner + GAP) / COLUMN_STEP)));
  const columnWidth = (inner - (columns - 1) * GAP) / columns;
  const base = Math.max(120, Math.floor(columnWidth));
  const chartHeight = Math.min(640, Math.max(100, Math.round(base / 1.6)));
  return { columns, chartHeight };
}
