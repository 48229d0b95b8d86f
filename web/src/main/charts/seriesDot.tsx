import { paletteColor } from './chartPalette';

interface DotProps {
  cx?: number | null;
  cy?: number | null;
  index?: number;
}

/** The dot of point i in the palette colour for i; a point without coordinates gets none. */
export function seriesDot({ cx, cy, index = 0 }: DotProps) {
  if (cx == null || cy == null || Number.isNaN(cx) || Number.isNaN(cy)) return <g key={index} />;
  return <circle key={index} cx={cx} cy={cy} r={3} fill={paletteColor(index)} stroke="var(--canvas-background)" strokeWidth={1} />;
}
