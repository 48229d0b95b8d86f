import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { useRefreshOnDatabaseChange } from '../../shared/useRefreshOnDatabaseChange';
import { useConfig } from '../config/ConfigProvider';
import { tableDataQuery } from './tableDataQueries';
import { tablesOf } from './tableRequests';

// Every table query of the main window.
const TABLE_QUERY_KEYS = [['table-data'], ['column-data'], ['chart-data']];

/**
 * Keeps the first table's page subscribed for the life of the window, so it
 * runs at start and follows the cache's schedule whatever page is shown; the
 * data view of that table finds it ready. A column's value list is asked for
 * only by its open popup: eight lists refreshed for nobody would cost the
 * back end more than all the pages together. When collection has stored
 * rows, every table query in view asks again at once, so a first start does
 * not wait for the next refresh to show them.
 */
export function TableDataProvider({ children }: { children: ReactNode }) {
  const { cfg, ready } = useConfig();
  useQuery(tableDataQuery(cfg, ready, tablesOf(cfg)[0]?.tableName ?? ''));
  useRefreshOnDatabaseChange(TABLE_QUERY_KEYS);
  return children;
}
