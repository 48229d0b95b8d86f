import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { useConfig } from '../config/ConfigProvider';
import { tableDataQuery } from './tableDataQueries';
import { tablesOf } from './tableRequests';

/**
 * Keeps the first table's page subscribed for the life of the window, so it
 * runs at start and follows the cache's schedule whatever page is shown; the
 * data view of that table finds it ready. A column's value list is asked for
 * only by its open popup: eight lists refreshed for nobody would cost the
 * back end more than all the pages together.
 */
export function TableDataProvider({ children }: { children: ReactNode }) {
  const { cfg, ready } = useConfig();
  useQuery(tableDataQuery(cfg, ready, tablesOf(cfg)[0]?.tableName ?? ''));
  return children;
}
