import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { useMemo, type ReactNode } from 'react';
import { createProviderContext } from '../shared/providerContext';
import { useRefreshOnDatabaseChange } from '../shared/useRefreshOnDatabaseChange';
import type { AlertRow } from './alertRow';
import { fetchAllAlerts } from './fetchAllAlerts';

const ALERT_QUERY_KEY = ['utility-alert-data'];
const REFRESHED_KEYS = [ALERT_QUERY_KEY];

export interface AlertDataValue {
  query: UseQueryResult<AlertRow[]>;
}

const [AlertDataContext, useAlertData] = createProviderContext<AlertDataValue>('useAlertData', 'AlertDataProvider');
export { useAlertData };

/**
 * Polls the alert list every second while the page is visible, and at once when
 * it becomes visible again. The query cache runs one fetch per key at a time,
 * so a tick that falls during a slow call starts no second one.
 */
export function AlertDataProvider({ children }: { children: ReactNode }) {
  const query = useQuery({
    queryKey: ALERT_QUERY_KEY,
    queryFn: fetchAllAlerts,
    staleTime: 0,
    refetchInterval: 1000,
  });

  // Collection's stored rows reach the list at once, between two polls.
  useRefreshOnDatabaseChange(REFRESHED_KEYS);

  const value = useMemo(() => ({ query }), [query]);
  return <AlertDataContext.Provider value={value}>{children}</AlertDataContext.Provider>;
}
