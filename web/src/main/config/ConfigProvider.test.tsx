import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsProvider } from '../../shared/settings/SettingsProvider';
import { defaultUserDataConfig } from '../../shared/userData/defaultUserDataConfig';
import { setColumnSort, setTableLimitOffset } from '../../shared/userData/userDataEdits';
import { deferred, installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { ConfigProvider, useConfig } from './ConfigProvider';

function renderConfig() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <SettingsProvider>
        <ConfigProvider>{children}</ConfigProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
  return renderHook(() => useConfig(), { wrapper });
}

const limits = (cfg: { configs: { limit: number; offset: number; columns: { limit: number; offset: number }[] }[] }) =>
  cfg.configs.flatMap((t) => [t.limit, t.offset, ...t.columns.flatMap((c) => [c.limit, c.offset])]);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('ConfigProvider', () => {
  it('throws outside its provider', () => {
    expect(() => renderHook(() => useConfig())).toThrow('useConfig must be used within ConfigProvider');
  });

  it('holds the built-in default until the preferences load, then the default text read back', async () => {
    const load = deferred<[string, string][]>();
    installFakeBridge({ get_all_user_preferences: () => load.promise });
    const { result } = renderConfig();
    expect(result.current.cfg).toBe(defaultUserDataConfig);
    expect(result.current.getColumnLimitOffset('TASK_INFO', 'Last Run Time')).toEqual({ limit: 15, offset: 0 });
    await act(async () => load.resolve([]));
    // Nothing stored: the list holds the table's default text, which is read like a stored value.
    await waitFor(() => expect(result.current.getColumnLimitOffset('TASK_INFO', 'Last Run Time')).toEqual({ limit: 25, offset: 0 }));
    expect(result.current.cfg.configs.map((t) => t.columns.map((c) => c.selectAlias))).toEqual(
      defaultUserDataConfig.configs.map((t) => t.columns.map((c) => c.selectAlias)),
    );
  });

  it('reads a stored configuration once, with every limit 25 and every offset 0', async () => {
    let stored = setTableLimitOffset(defaultUserDataConfig, 'EVENT_LOGS', 525).config;
    stored = setColumnSort(stored, 'EVENT_LOGS', 'Message', 'DESC').config;
    installFakeBridge(preferenceStore([['SYS_USER_DATA_CONFIG', JSON.stringify(stored)]]).handlers);
    const { result } = renderConfig();
    await waitFor(() => expect(result.current.cfg.configs[0].columns[6].orderBy).toBe('DESC'));
    expect(new Set(limits(result.current.cfg))).toEqual(new Set([25, 0]));
    expect(result.current.cfg.lastUpdate).toEqual(stored.lastUpdate);
    expect(console.log).toHaveBeenCalledWith('ConfigProvider: Retrieved setting:', {
      key: 'SYS_USER_DATA_CONFIG', value: JSON.stringify(stored),
    });
    // The built-in default is not touched by the normalising.
    expect(defaultUserDataConfig.configs[4].columns[4].limit).toBe(15);
  });

  it.each([
    ['text that is not JSON', '{oops'],
    ['tables that are not objects', '{"configs":[null,5,{"tableName":"X","columns":[null]}]}'],
  ])('survives stored %s', async (_case, value) => {
    installFakeBridge(preferenceStore([['SYS_USER_DATA_CONFIG', value]]).handlers);
    const { result } = renderConfig();
    await waitFor(() => expect(console.log).toHaveBeenCalledWith('ConfigProvider: Retrieved setting:', expect.anything()));
    expect(result.current.cfg.configs.length).toBeGreaterThan(0);
    expect(defaultUserDataConfig.configs[4].columns[4].limit).toBe(15);
  });

  it('adopts every edit at once and stores the latest configuration last, even when writes overlap', async () => {
    const store = preferenceStore();
    const writes: { value: string; done: ReturnType<typeof deferred<null>> }[] = [];
    installFakeBridge({
      ...store.handlers,
      set_user_preference: (args) => {
        const done = deferred<null>();
        writes.push({ value: args.value as string, done });
        return done.promise.then(() => store.handlers.set_user_preference(args));
      },
    });
    const { result } = renderConfig();
    await waitFor(() => expect(console.log).toHaveBeenCalledWith('ConfigProvider: Retrieved setting:', expect.anything()));
    act(() => {
      result.current.setColumnWidth('EVENT_LOGS', 'Message', 30);
      result.current.setColumnWidth('EVENT_LOGS', 'Message', 31);
      result.current.removeFilterFromColumn('EVENT_LOGS', 'Message', -1);
      result.current.moveColumnOrdinal('EVENT_LOGS', 0, 8);
    });
    const latest = result.current.cfg;
    expect(latest.configs[0].columns.map((c) => c.selectAlias).at(-1)).toBe('Rowid');
    expect(latest.configs[0].columns[5].remWidth).toBe(31);
    expect(console.log).toHaveBeenCalledWith('ConfigProvider.persist: Updating setting with new QueryOptions', {
      path: 'configs[0].columns', QueryOptions: latest,
    });
    // The first write is in flight; the later ones wait and only the newest goes out next.
    await act(async () => writes[0].done.resolve(null));
    await waitFor(() => expect(writes).toHaveLength(2));
    await act(async () => writes[1].done.resolve(null));
    expect(JSON.parse(store.rows.get('SYS_USER_DATA_CONFIG')!)).toEqual(JSON.parse(JSON.stringify(latest)));
  });

  it('still stores edits when the preferences never load', async () => {
    const store = preferenceStore();
    installFakeBridge({ set_user_preference: store.handlers.set_user_preference });
    const { result } = renderConfig();
    await act(async () => result.current.clearFiltersFromColumn('TASK_INFO', 'State'));
    expect(store.rows.has('SYS_USER_DATA_CONFIG')).toBe(true);
    expect(result.current.cfg.configs[4].columns[4].limit).toBe(15);
  });
});
