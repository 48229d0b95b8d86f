import { parse_user_data_config } from './parseUserDataConfig';
import type { ColumnFilter, ColumnSpec, SortDirection, TableConfig, UserDataConfig } from './userDataTypes';

/** The new configuration and the path (or, for limit and offset, the two paths) of the edited place. */
export interface EditResult {
  config: UserDataConfig;
  path: string | [string, string];
}

type ConfigInput = UserDataConfig | string | null | undefined;

interface Located {
  config: UserDataConfig;
  table: TableConfig | undefined;
  t: number;
}

/** A deep copy with a fresh lastUpdate; the given configuration is never changed. */
function editableCopy(input: ConfigInput, tableName: string): Located {
  const source =
    input !== null && typeof input === 'object' && 'configs' in input ? input : parse_user_data_config(input);
  const config = JSON.parse(JSON.stringify(source)) as UserDataConfig;
  config.lastUpdate = new Date();
  const t = config.configs.findIndex((table) => table?.tableName === tableName);
  return { config, table: config.configs[t], t };
}

function findColumn(table: TableConfig | undefined, selectAlias: string) {
  const columns = Array.isArray(table?.columns) ? table.columns : [];
  const c = columns.findIndex((column) => column?.selectAlias === selectAlias);
  return { column: columns[c] as ColumnSpec | undefined, c };
}

function columnPath(t: number, c: number, field?: string): string {
  return `configs[${t}].columns[${c}]${field ? `.${field}` : ''}`;
}

export function addFilterToColumn(cfg: ConfigInput, tableName: string, selectAlias: string, filter: ColumnFilter): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column) {
    if (!Array.isArray(column.filters)) column.filters = [];
    column.filters.push(filter);
  }
  return { config, path: columnPath(t, c, 'filters') };
}

export function removeFilterFromColumn(cfg: ConfigInput, tableName: string, selectAlias: string, index: number): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column && Array.isArray(column.filters) && index >= 0 && index < column.filters.length) {
    column.filters.splice(index, 1);
  }
  return { config, path: columnPath(t, c, 'filters') };
}

export function clearFiltersFromColumn(cfg: ConfigInput, tableName: string, selectAlias: string): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column) column.filters = [];
  return { config, path: columnPath(t, c, 'filters') };
}

/** Takes the column out and inserts it at toIndex of the shortened list; ordinals stay. */
export function moveColumnOrdinal(cfg: ConfigInput, tableName: string, fromIndex: number, toIndex: number): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const columns = table?.columns;
  if (Array.isArray(columns)) {
    const n = columns.length;
    if (fromIndex >= 0 && fromIndex < n && toIndex >= 0 && toIndex <= n) {
      const [moved] = columns.splice(fromIndex, 1);
      columns.splice(toIndex, 0, moved);
    }
  }
  return { config, path: `configs[${t}].columns` };
}

export function setTableLimitOffset(cfg: ConfigInput, tableName: string, limit?: number, offset?: number): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  if (table) {
    if (typeof limit === 'number') table.limit = limit;
    if (typeof offset === 'number') table.offset = offset;
  }
  return { config, path: [`configs[${t}].limit`, `configs[${t}].offset`] };
}

export function setColumnLimitOffset(cfg: ConfigInput, tableName: string, selectAlias: string, limit?: number,
  offset?: number): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column) {
    if (typeof limit === 'number') column.limit = limit;
    if (typeof offset === 'number') column.offset = offset;
  }
  return { config, path: [columnPath(t, c, 'limit'), columnPath(t, c, 'offset')] };
}

export function setColumnWidth(cfg: ConfigInput, tableName: string, selectAlias: string, remWidth: number): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column) column.remWidth = remWidth;
  return { config, path: columnPath(t, c, 'remWidth') };
}

/** A direction sets orderBy; null removes the key, which means unsorted just as null does. */
export function setColumnSort(cfg: ConfigInput, tableName: string, selectAlias: string,
  direction: SortDirection | null): EditResult {
  const { config, table, t } = editableCopy(cfg, tableName);
  const { column, c } = findColumn(table, selectAlias);
  if (column) {
    if (direction === null) delete column.orderBy;
    else column.orderBy = direction;
  }
  return { config, path: columnPath(t, c) };
}
