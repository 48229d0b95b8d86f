import { Bar, BarChart, CartesianGrid, Cell, Tooltip, XAxis, YAxis } from 'recharts';
import { AXIS_PROPS, GRID_PROPS, TOOLTIP_PROPS } from './axisStyle';
import { paletteColor } from './chartPalette';
import { CHART_MARGIN, ChartFrame, SERIES_ANIMATION, type ChartViewProps } from './ChartFrame';

export function BarChartView({ data, xKey, yKey }: ChartViewProps) {
  return (
    <ChartFrame>
      <BarChart data={data} margin={CHART_MARGIN}>
        <CartesianGrid {...GRID_PROPS} />
        <XAxis dataKey={xKey} {...AXIS_PROPS} />
        <YAxis {...AXIS_PROPS} />
        <Tooltip {...TOOLTIP_PROPS} />
        <Bar dataKey={yKey} name={yKey} {...SERIES_ANIMATION}>
          {data.map((_, i) => <Cell key={i} fill={paletteColor(i)} />)}
        </Bar>
      </BarChart>
    </ChartFrame>
  );
}
