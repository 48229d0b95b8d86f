import { focusManager, onlineManager, QueryClient, QueryClientProvider, useQuery } from '@tanstack/react-query';
import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, preferenceStore } from '../testing/fakeBridge';
import { invoke } from './bridge';
import { queryClient as windowQueryClient } from './queryClient';
import { SettingsProvider } from './settings/SettingsProvider';

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  act(() => {
    document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
  });
}

afterEach(() => {
  setVisibility('visible');
  focusManager.setFocused(undefined);
  onlineManager.setOnline(true);
  vi.useRealTimers();
});

function TableReader() {
  useQuery({ queryKey: ['table-data'], queryFn: () => invoke('get_table_data', { options: {} }) });
  return null;
}

describe('queryClient defaults', () => {
  it('pauses the 30 s refetch while hidden; on return stale default queries refetch at once, preferences wait', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { invoke: bridgeInvoke } = installFakeBridge({ ...preferenceStore().handlers, get_table_data: () => [] });
    const client = new QueryClient({ defaultOptions: windowQueryClient.getDefaultOptions() });
    render(
      <QueryClientProvider client={client}>
        <SettingsProvider>
          <TableReader />
        </SettingsProvider>
      </QueryClientProvider>,
    );
    const calls = (cmd: string) => bridgeInvoke.mock.calls.filter(([c]) => c === cmd).length;
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect([calls('get_table_data'), calls('get_all_user_preferences')]).toEqual([1, 1]);

    setVisibility('hidden');
    await act(async () => vi.advanceTimersByTimeAsync(65_000));
    expect([calls('get_table_data'), calls('get_all_user_preferences')]).toEqual([1, 1]);

    setVisibility('visible');
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect([calls('get_table_data'), calls('get_all_user_preferences')]).toEqual([2, 1]);

    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(calls('get_all_user_preferences')).toBe(2);
  });

  it('keeps asking the back end while the machine has no network', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { invoke: bridgeInvoke } = installFakeBridge({ ...preferenceStore().handlers, get_table_data: () => [] });
    const client = new QueryClient({ defaultOptions: windowQueryClient.getDefaultOptions() });
    render(
      <QueryClientProvider client={client}>
        <TableReader />
      </QueryClientProvider>,
    );
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    await act(async () => vi.advanceTimersByTimeAsync(30_100));
    expect(bridgeInvoke.mock.calls.filter(([c]) => c === 'get_table_data')).toHaveLength(2);
  });
});
