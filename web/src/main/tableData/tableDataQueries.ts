import { keepPreviousData, useQueries, useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import type { UserDataConfig } from '../../shared/userData/userDataTypes';
import { useConfig } from '../config/ConfigProvider';
import { chartDataKey, columnDataKey, tableDataKey } from './cacheKeys';
import { columnsOf, fetchChart, fetchColumn, fetchTable, tablesOf, type TableRow } from './tableRequests';

// Query definitions shared by the hooks and TableDataProvider, so that both
// subscribe to the very same cache entries.

const tableOf = (cfg: UserDataConfig, tableName: string) => tablesOf(cfg).find((t) => t.tableName === tableName);

// `ready` is the configuration provider's: no query runs before the stored
// configuration has been adopted.

export function tableDataQuery(cfg: UserDataConfig, ready: boolean, tableName: string) {
  const table = tableOf(cfg, tableName);
  return {
    queryKey: tableDataKey(tableName, table),
    queryFn: () => fetchTable(cfg, tableName),
    enabled: ready && Boolean(cfg && table),
    // A grid keeps its rows while a bigger page or a new sort loads.
    placeholderData: keepPreviousData,
  };
}

export function columnDataQuery(cfg: UserDataConfig, ready: boolean, tableName: string, selectAlias: string,
  enabled?: boolean) {
  const table = tableOf(cfg, tableName);
  const exists = Boolean(cfg && table && columnsOf(table).some((c) => c.selectAlias === selectAlias));
  return {
    queryKey: columnDataKey(tableName, selectAlias, table),
    queryFn: () => fetchColumn(cfg, tableName, selectAlias),
    enabled: ready && (enabled ?? exists),
    placeholderData: keepPreviousData,
  };
}

export interface ChartRequest {
  table: string;
  chartKey: string;
  includeFilters?: boolean;
}

export function chartDataQuery(cfg: UserDataConfig, ready: boolean, { table, chartKey, includeFilters = true }: ChartRequest) {
  return {
    queryKey: chartDataKey(table, chartKey, includeFilters, tableOf(cfg, table)),
    queryFn: () => fetchChart(cfg, table, chartKey, includeFilters),
    enabled: ready && Boolean(cfg && table && chartKey),
  };
}

/** A query held until the configuration is ready counts as loading, so no view shows "No data" meanwhile. */
function heldAsLoading<T extends { isPending: boolean; isLoading: boolean }>(result: T, ready: boolean): T {
  return ready ? result : { ...result, isLoading: result.isPending };
}

export function useTableData(tableName: string) {
  const { cfg, ready } = useConfig();
  return heldAsLoading(useQuery<TableRow[]>(tableDataQuery(cfg, ready, tableName)), ready);
}

export function useColumnData(tableName: string, selectAlias: string, options?: { enabled?: boolean }) {
  const { cfg, ready } = useConfig();
  return heldAsLoading(useQuery<TableRow[]>(columnDataQuery(cfg, ready, tableName, selectAlias, options?.enabled)), ready);
}

/** One query state per entry, in entry order. */
export function useChartData(requests: ChartRequest[]) {
  const { cfg, ready } = useConfig();
  // A new key gets a new observer in a query list, which would forget the
  // rows shown so far: each entry keeps its own previous rows here instead.
  const previous = useRef<(TableRow[] | undefined)[]>([]);
  const results = useQueries({
    queries: requests.map((request, i) => ({
      ...chartDataQuery(cfg, ready, request),
      placeholderData: () => previous.current[i],
    })),
  });
  useEffect(() => {
    previous.current = results.map((result, i) => result.data ?? previous.current[i]);
  });
  return results.map((result) => heldAsLoading(result, ready));
}
