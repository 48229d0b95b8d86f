import { useState } from 'react';
import { Area, AreaChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { paletteColor } from './chartPalette';
import { CHART_MARGIN, ChartFrame, SERIES_ANIMATION, type ChartViewProps } from './ChartFrame';
import { seriesDot } from './seriesDot';

/** "area-" and seven random base-36 characters: several area charts on one page keep their own gradients. */
function areaId(): string {
  let id = '';
  while (id.length < 7) id += Math.random().toString(36).slice(2);
  return `area-${id.slice(0, 7)}`;
}

export function AreaChartView({ data, xKey, yKey }: ChartViewProps) {
  const [gradientId] = useState(() => `${areaId()}-grad-0`);
  return (
    <ChartFrame>
      <AreaChart data={data} margin={CHART_MARGIN}>
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={paletteColor(0)} stopOpacity={0.7} />
            <stop offset="100%" stopColor={paletteColor(0)} stopOpacity={0.15} />
          </linearGradient>
        </defs>
        <CartesianGrid strokeDasharray="3 3" />
        <XAxis dataKey={xKey} stroke="var(--canvas-contrast)" />
        <YAxis stroke="var(--canvas-contrast)" />
        <Tooltip />
        <Area type="monotone" dataKey={yKey} name={yKey} stroke={paletteColor(0)} fill={`url(#${gradientId})`}
          dot={seriesDot} {...SERIES_ANIMATION} />
      </AreaChart>
    </ChartFrame>
  );
}
