import type { ChartSpec } from '../../shared/userData/userDataTypes';
import type { TableRow } from '../tableData/tableRequests';

/** What a chart draws: x under the chart's xColumn, y under its yColumn, the legend under its legendColumn. */
export type ShapedRow = Record<string, unknown>;

type ChartAxes = Pick<ChartSpec, 'xColumn' | 'yColumn'> & { legendColumn?: string | null };

/** "Pnp Class" and "pnp_class" both become "pnpclass". */
export function normalizeKey(name: unknown): string {
  return String(name ?? '').toLowerCase().replace(/[_\s]+/g, '');
}

const NO_VALUE = Symbol('no value');

function looseLookup(row: TableRow | null | undefined, name: string): unknown {
  if (!row) return NO_VALUE;
  if (Object.hasOwn(row, name)) return row[name];
  const wanted = normalizeKey(name);
  const key = Object.keys(row).find((k) => normalizeKey(k) === wanted);
  return key === undefined ? NO_VALUE : row[key];
}

/**
 * A row's value under a chart's column name, which may be a selectAlias or a
 * key: the exact property first, else the first whose normalised name matches.
 */
export function getLooseValue(row: TableRow | null | undefined, name: string): unknown {
  const value = looseLookup(row, name);
  return value === NO_VALUE ? undefined : value;
}

const Y_FALLBACKS = ['value', 'Value', 'y', 'Y', 'name', 'Name'];
const PLAIN_NUMBER = /^-?\d+(\.\d+)?$/;

function shapeY(row: TableRow, chart: ChartAxes): unknown {
  for (const name of [chart.yColumn, ...Y_FALLBACKS]) {
    const value = looseLookup(row, name);
    if (value !== NO_VALUE) return value;
  }
  const xKey = normalizeKey(chart.xColumn);
  const other = Object.keys(row).find((k) => normalizeKey(k) !== xKey);
  return other === undefined ? undefined : row[other];
}

/** Numbers that the back end handed over as text ("1,234", " 12 ") become numbers; anything else stays. */
function asNumberIfPlain(y: unknown): unknown {
  if (typeof y !== 'string') return y;
  const text = y.replaceAll(',', '').trim();
  return PLAIN_NUMBER.test(text) ? Number(text) : y;
}

export function shapeChartRows(rows: TableRow[], chart: ChartAxes): ShapedRow[] {
  return rows.map((row) => {
    const shaped: ShapedRow = {
      [chart.xColumn]: getLooseValue(row, chart.xColumn),
      [chart.yColumn]: asNumberIfPlain(shapeY(row, chart)),
    };
    if (chart.legendColumn) shaped[chart.legendColumn] = getLooseValue(row, chart.legendColumn);
    return shaped;
  });
}
