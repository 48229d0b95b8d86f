import { useQueries, useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { useConfig } from '../config/ConfigProvider';
import { columnDataQuery, tableDataQuery } from './tableDataQueries';
import { columnsOf, tablesOf } from './tableRequests';

/**
 * Keeps the first table's page and its columns' value lists subscribed for the
 * life of the window, so they run at start and follow the cache's schedule
 * whatever page is shown; the data view of that table finds them ready.
 */
export function TableDataProvider({ children }: { children: ReactNode }) {
  const { cfg } = useConfig();
  const first = tablesOf(cfg)[0];
  const tableName = first?.tableName ?? '';
  useQuery(tableDataQuery(cfg, tableName));
  useQueries({
    queries: columnsOf(first).map((c) => columnDataQuery(cfg, tableName, c.selectAlias, Boolean(cfg && first))),
  });
  return children;
}
