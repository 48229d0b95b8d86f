import { invokeList } from '../../shared/invokeList';
import { parse_user_data_config } from '../../shared/userData/parseUserDataConfig';
import type { ChartSpec, ColumnSpec, TableConfig, UserDataConfig } from '../../shared/userData/userDataTypes';

/** One table query as `get_table_data` takes it. The columns travel with all their front-end fields. */
export interface QueryOptions {
  table: string;
  columns: ColumnSpec[];
  limit: number;
  offset: number;
}

/** One result row, keyed by the selectAlias of each sent column. */
export type TableRow = Record<string, unknown>;

type ConfigInput = UserDataConfig | string | null | undefined;

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object';

/** The tables of a configuration; entries that are not objects (a hand-edited value) are passed over. */
export function tablesOf(cfg: ConfigInput): TableConfig[] {
  return parse_user_data_config(cfg).configs.filter(isObject);
}

export function columnsOf(table: TableConfig | undefined): ColumnSpec[] {
  return Array.isArray(table?.columns) ? table.columns.filter(isObject) : [];
}

/** The chart descriptions of a table; charts given as plain text have none. */
export function chartsOf(table: TableConfig | undefined): ChartSpec[] {
  return Array.isArray(table?.charts) ? table.charts.filter(isObject) : [];
}

const filtersOf = (column: ColumnSpec) => (Array.isArray(column.filters) ? column.filters : []);

/** One base request per table, in list order. */
export function buildTableQueries(cfg: ConfigInput): QueryOptions[] {
  return tablesOf(cfg).map((table) => ({
    table: table.tableName,
    columns: Array.isArray(table.columns) ? table.columns : [],
    limit: table.limit ?? 100,
    offset: table.offset ?? 0,
  }));
}

/** Sends one query; never rejects. A failure logs "[IPC:Error] {kind} failed:" and yields no rows. */
export function requestTableData(options: QueryOptions, kind: string): Promise<TableRow[]> {
  return invokeList<TableRow>('get_table_data', { options }, kind);
}

export async function fetchTable(cfg: ConfigInput, tableName: string): Promise<TableRow[]> {
  const base = buildTableQueries(cfg).find((query) => query.table === tableName);
  if (!base) return [];
  return requestTableData(base, 'TableFetch');
}

/**
 * A column's distinct values: the column alone, unfiltered, so the list always
 * offers every value of the table, in the column's direction (ascending when unsorted).
 */
export async function fetchColumn(cfg: ConfigInput, tableName: string, selectAlias: string): Promise<TableRow[]> {
  const base = buildTableQueries(cfg).find((query) => query.table === tableName);
  const column = base?.columns.find((c) => isObject(c) && c.selectAlias === selectAlias);
  if (!column) return [];
  const sent: ColumnSpec = {
    ...column,
    filters: [],
    orderBy: column.orderBy ?? 'ASC',
    castType: column.castType ?? 'TEXT',
    limit: column.limit ?? 25,
    offset: column.offset ?? 0,
    remWidth: column.remWidth ?? 100,
    showColumn: column.showColumn ?? true,
  };
  return requestTableData({ table: tableName, columns: [sent], limit: sent.limit, offset: 0 },
    `ColumnFetch:${selectAlias}`);
}

/** The first column that a chart's name means: by calcColumn, selectAlias or key, exactly. */
export function matchColumn(columns: ColumnSpec[], name: string): ColumnSpec | undefined {
  return columns.find((c) => c.calcColumn === name || c.selectAlias === name || c.key === name);
}

/**
 * A chart's rows: its x, y and legend columns, and with includeFilters every
 * filtered column too (with its filters), so the chart follows the grid.
 */
export async function fetchChart(cfg: ConfigInput, tableName: string, chartKey: string,
  includeFilters = true): Promise<TableRow[]> {
  const table = tablesOf(cfg).find((t) => t.tableName === tableName);
  const chart = chartsOf(table).find((c) => c.chartKey === chartKey);
  if (!table || !chart) return [];
  const columns = columnsOf(table);
  const names = [chart.xColumn, chart.yColumn, ...(chart.legendColumn ? [chart.legendColumn] : [])];
  if (includeFilters) {
    for (const column of columns) {
      if (filtersOf(column).length > 0 && !names.includes(column.selectAlias)) names.push(column.selectAlias);
    }
  }
  const sent = names.flatMap((name) => {
    const column = matchColumn(columns, name);
    if (!column) return [];
    return [{ ...column, filters: includeFilters ? filtersOf(column) : [], limit: chart.limit, offset: chart.offset }];
  });
  if (sent.length === 0) return [];
  return requestTableData({ table: tableName, columns: sent, limit: chart.limit, offset: chart.offset },
    `ChartFetch:${chartKey}`);
}
