import { focusManager, useQuery, useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { useEffect, useMemo, type ReactNode } from 'react';
import { listen } from '../shared/bridge';
import { createProviderContext } from '../shared/providerContext';
import type { AlertRow } from './alertRow';
import { fetchAllAlerts } from './fetchAllAlerts';

const ALERT_QUERY_KEY = ['utility-alert-data'];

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
  const client = useQueryClient();
  const query = useQuery({
    queryKey: ALERT_QUERY_KEY,
    queryFn: fetchAllAlerts,
    staleTime: 0,
    refetchInterval: 1000,
  });

  // Nothing emits this event today; the poll keeps the list current. A call
  // already running is the answer to the event: it is not cancelled and
  // joined by a second one. A hidden page only marks the list stale; it asks
  // when it is shown again.
  useEffect(() => {
    let stopped = false;
    let stop: (() => Promise<void>) | undefined;
    const refresh = () =>
      void client.invalidateQueries(
        { queryKey: ALERT_QUERY_KEY, refetchType: focusManager.isFocused() ? 'active' : 'none' },
        { cancelRefetch: false },
      );
    listen('database-changed', refresh)
      .then((unlisten) => {
        if (stopped) void unlisten().catch(() => {});
        else stop = unlisten;
      })
      .catch((error) => console.error('[IPC:Error] listen failed:', error));
    return () => {
      stopped = true;
      void stop?.().catch(() => {});
    };
  }, [client]);

  const value = useMemo(() => ({ query }), [query]);
  return <AlertDataContext.Provider value={value}>{children}</AlertDataContext.Provider>;
}
