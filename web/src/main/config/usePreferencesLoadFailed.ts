import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useSyncExternalStore } from 'react';

// The key of the preference list's own query (SettingsProvider).
const PREFERENCES_KEY = ['user-settings'];

/**
 * Whether the latest read of the preference list failed. Watches the list's
 * query in the cache without subscribing to it, so it never starts a read.
 */
export function usePreferencesLoadFailed(): boolean {
  const client = useQueryClient();
  const subscribe = useCallback((onChange: () => void) => client.getQueryCache().subscribe(onChange), [client]);
  return useSyncExternalStore(subscribe, () => client.getQueryState(PREFERENCES_KEY)?.status === 'error');
}
