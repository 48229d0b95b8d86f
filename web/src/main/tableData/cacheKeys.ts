import type { TableConfig } from '../../shared/userData/userDataTypes';
import { columnsOf } from './tableRequests';

// Each key holds everything of the configuration that its request is built
// from (widths and visibility are not), so an edit that changes a request
// changes its key and fetches at once, while a width drag fetches nothing.

export function tableDataKey(tableName: string, table: TableConfig | undefined): unknown[] {
  return ['table-data', tableName, table?.limit, table?.offset,
    ...columnsOf(table).flatMap((c) => [c.selectAlias, c.filters, c.orderBy])];
}

/** The filters are in the key although the request leaves them out, so ticking a value refetches the list. */
export function columnDataKey(tableName: string, selectAlias: string, table: TableConfig | undefined): unknown[] {
  const column = columnsOf(table).find((c) => c.selectAlias === selectAlias);
  return ['column-data', tableName, selectAlias, column?.limit, column?.filters, column?.orderBy];
}

export function chartDataKey(tableName: string, chartKey: string, includeFilters: boolean,
  table: TableConfig | undefined): unknown[] {
  return ['chart-data', tableName, chartKey, includeFilters,
    ...columnsOf(table).flatMap((c) => (includeFilters ? [c.selectAlias, c.orderBy, c.filters] : [c.selectAlias, c.orderBy]))];
}
