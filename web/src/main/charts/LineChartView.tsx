import { CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis } from 'recharts';
import { AXIS_PROPS, GRID_PROPS, TOOLTIP_PROPS } from './axisStyle';
import { paletteColor } from './chartPalette';
import { CHART_MARGIN, ChartFrame, SERIES_ANIMATION, type ChartViewProps } from './ChartFrame';
import { seriesDot } from './seriesDot';

export function LineChartView({ data, xKey, yKey }: ChartViewProps) {
  return (
    <ChartFrame>
      <LineChart data={data} margin={CHART_MARGIN}>
        <CartesianGrid {...GRID_PROPS} />
        <XAxis dataKey={xKey} {...AXIS_PROPS} />
        <YAxis {...AXIS_PROPS} />
        <Tooltip {...TOOLTIP_PROPS} />
        <Line type="monotone" dataKey={yKey} name={yKey} stroke={paletteColor(0)} strokeWidth={2} dot={seriesDot}
          {...SERIES_ANIMATION} />
      </LineChart>
    </ChartFrame>
  );
}
