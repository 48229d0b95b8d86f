import { useMemo } from 'react';
import { Cell, Pie, PieChart, Tooltip } from 'recharts';
import { paletteColor } from './chartPalette';
import { ChartFrame, SERIES_ANIMATION, type ChartViewProps } from './ChartFrame';

const upperFirst = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** One slice per row: its x value as name, its y value as a number (0 when it is none). */
export function pieSlices(data: Record<string, unknown>[], xKey: string, yKey: string) {
  return data.map((row) => {
    const name = row[xKey] ?? row[upperFirst(xKey)];
    const y = row[yKey];
    const value = typeof y === 'number' ? y : Number(y);
    return { name, value: Number.isNaN(value) ? 0 : value };
  });
}

const formatValue = (value: unknown) => (typeof value === 'number' ? value.toLocaleString() : String(value));

export function PieChartView({ data, xKey, yKey }: ChartViewProps) {
  const slices = useMemo(() => pieSlices(data, xKey, yKey), [data, xKey, yKey]);
  return (
    <ChartFrame>
      <PieChart>
        <Pie data={slices} dataKey="value" nameKey="name" cx="50%" cy="50%" innerRadius="40%" outerRadius="80%"
          label={false} {...SERIES_ANIMATION}>
          {slices.map((_, i) => <Cell key={i} fill={paletteColor(i)} />)}
        </Pie>
        <Tooltip formatter={formatValue} />
      </PieChart>
    </ChartFrame>
  );
}
