const GAP_PX = 16;
const ALLOWANCE_PX = 16;
const MIN_CHART_PX = 120;

export const STRIP_DEFAULT_REM = 15.625;
export const STRIP_COLLAPSED_REM = 1.5;
const COLLAPSE_BELOW_REM = 10;

/** Each chart's width in the strip: all side by side, or the focused one across the strip. */
export function stripChartWidth(stripPx: number, charts: number, focused: boolean): number {
  const inner = Math.max(0, stripPx - ALLOWANCE_PX);
  if (focused) return inner;
  return Math.max(MIN_CHART_PX, Math.floor((inner - Math.max(0, (charts - 1) * GAP_PX)) / charts));
}

export interface StripDrag {
  startRem: number;
  startY: number;
}

/**
 * The strip after the pointer moved to y: collapsed below 10 rem (its height
 * kept for later), otherwise that height, never beyond 75 % of the window.
 */
export function draggedStrip({ startRem, startY }: StripDrag, y: number, fontPx: number, windowPx: number):
  { collapsed: true } | { collapsed: false; height: number } {
  const height = Math.min(startRem + (y - startY) / fontPx, (0.75 * windowPx) / fontPx);
  return height < COLLAPSE_BELOW_REM ? { collapsed: true } : { collapsed: false, height };
}
