import { focusManager, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useEffect } from 'react';
import { listen } from './bridge';

/**
 * Asks again for the queries under `queryKeys` (a constant list of key heads)
 * when the back end says the database changed, which it does after
 * collection stored rows. A call already running is the answer to the event:
 * it is not cancelled and joined by a second one. A hidden page only marks
 * them stale; they ask when it is shown again.
 */
export function useRefreshOnDatabaseChange(queryKeys: readonly QueryKey[]) {
  const client = useQueryClient();
  useEffect(() => {
    let stopped = false;
    let stop: (() => Promise<void>) | undefined;
    const refresh = () => {
      const refetchType = focusManager.isFocused() ? 'active' : 'none';
      for (const queryKey of queryKeys) void client.invalidateQueries({ queryKey, refetchType }, { cancelRefetch: false });
    };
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
  }, [client, queryKeys]);
}
