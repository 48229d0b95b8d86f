import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { queryClient as windowQueryClient } from '../queryClient';
import { ThemeWatcher } from '../ThemeWatcher';
import { DEFAULT_USER_DATA_CONFIG_TEXT } from '../userData/defaultUserDataConfig';
import { load_all_settings } from './loadAllSettings';
import { putSetting } from './putSetting';
import { SETTING_DEFINITIONS } from './settingDefinitions';
import { SettingsProvider, useSettings } from './SettingsProvider';

const TABLE_KEYS = Object.keys(SETTING_DEFINITIONS);

function freshClient() {
  // The window's defaults, with a cache of its own per test.
  return new QueryClient({ defaultOptions: windowQueryClient.getDefaultOptions() });
}

function renderSettings(client = freshClient()) {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <SettingsProvider>{children}</SettingsProvider>
    </QueryClientProvider>
  );
  return renderHook(() => useSettings(), { wrapper });
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('SETTING_DEFINITIONS', () => {
  it('holds the 28 keys in their fixed order with their defaults', () => {
    expect(TABLE_KEYS).toHaveLength(28);
    expect(TABLE_KEYS.slice(0, 3)).toEqual(['THEME', 'DATE_FORMAT', 'LAUNCH_ON_STARTUP']);
    expect(TABLE_KEYS.at(-1)).toBe('SEARCH_ENDPOINTS');
    expect(SETTING_DEFINITIONS.THEME.options.map((o) => o.value).slice(0, 2)).toEqual(['tobik-blue-light', 'tobik-blue-dark']);
    expect(SETTING_DEFINITIONS.SYS_USER_DATA_CONFIG.default).toBe(DEFAULT_USER_DATA_CONFIG_TEXT);
    expect(SETTING_DEFINITIONS.ALWAYS_SHOW_TOBIK_PREVIEW.pages).toEqual(['prompts', 'advanced']);
    expect(SETTING_DEFINITIONS.TOOLBOX_PINNED).toMatchObject({ type: 'blob', form: 'short', default: '[]' });
  });
});

describe('load_all_settings', () => {
  it.each([
    ['an empty store', [], {}],
    ['a stored empty text', [['DATE_FORMAT', '']], { DATE_FORMAT: '' }],
    ['stored table keys', [['RETENTION_DAYS', '7'], ['THEME', 'red-dark']], { THEME: 'red-dark', RETENTION_DAYS: '7' }],
  ] as [string, [string, string][], Record<string, string>][])(
    'lays %s over the table in the table\'s order',
    async (_case, stored, overrides) => {
      const { invoke } = installFakeBridge(preferenceStore(stored).handlers);
      const list = await load_all_settings();
      expect(list.map(([k]) => k)).toEqual(TABLE_KEYS);
      for (const [key, value] of list) {
        expect(value).toBe(overrides[key] ?? SETTING_DEFINITIONS[key as keyof typeof SETTING_DEFINITIONS].default);
      }
      expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['get_all_user_preferences']);
    },
  );

  it('appends stored keys outside the table in the store\'s order', async () => {
    installFakeBridge(preferenceStore([['ENTITLEMENTS', '["a"]'], ['THEME', 'solarized'], ['ZED', 'z']]).handlers);
    const list = await load_all_settings();
    expect(list.slice(28)).toEqual([['ENTITLEMENTS', '["a"]'], ['ZED', 'z']]);
    expect(list[0]).toEqual(['THEME', 'solarized']);
  });
});

describe('putSetting', () => {
  it('yields false and logs "putSetting error" when the write is refused', async () => {
    installFakeBridge({ set_user_preference: () => { throw 'Database error: disk full'; } });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(putSetting('THEME', 'red-dark')).resolves.toBe(false);
    expect(log).toHaveBeenCalledWith('putSetting error', 'Database error: disk full');
  });

  it('lands the writes of one key in order, replacing values still waiting', async () => {
    const pending: { value: unknown; done: ReturnType<typeof deferred<null>> }[] = [];
    const { invoke } = installFakeBridge({
      set_user_preference: ({ key, value }) => {
        const done = deferred<null>();
        pending.push({ value: `${key}=${value}`, done });
        return done.promise;
      },
    });
    const results = [putSetting('K', '1'), putSetting('K', '2'), putSetting('OTHER', 'x'), putSetting('K', '3')];
    await Promise.resolve();
    // One write per key in flight; another key is not held back.
    expect(pending.map((p) => p.value)).toEqual(['K=1', 'OTHER=x']);
    pending[0].done.resolve(null);
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    expect(pending[2].value).toBe('K=3');
    pending[2].done.reject('Database error: busy');
    pending[1].done.resolve(null);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // "2" was replaced by "3": its caller learns the fate of the write that carried the newer value.
    await expect(Promise.all(results)).resolves.toEqual([true, false, true, false]);
    expect(invoke).toHaveBeenCalledTimes(3);
    // Once idle, the next write of the key goes out at once.
    const next = putSetting('K', '4');
    await Promise.resolve();
    expect(pending.at(-1)!.value).toBe('K=4');
    pending.at(-1)!.done.resolve(null);
    await expect(next).resolves.toBe(true);
  });
});

describe('SettingsProvider', () => {
  it('throws outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useSettings())).toThrow('useSettings must be used within SettingsProvider');
  });

  it('is empty until the first load, then holds the merged list', async () => {
    const load = deferred<[string, string][]>();
    installFakeBridge({ get_all_user_preferences: () => load.promise });
    const { result } = renderSettings();
    expect(result.current.settings).toEqual({});
    await expect(result.current.getSetting('THEME')).resolves.toBeNull();
    await act(async () => load.resolve([['ENTITLEMENTS', '[]']]));
    await waitFor(() => expect(result.current.settings.THEME).toBe('tobik-blue-light'));
    expect(Object.keys(result.current.settings)).toEqual([...TABLE_KEYS, 'ENTITLEMENTS']);
    await expect(result.current.getSetting('ENTITLEMENTS')).resolves.toBe('[]');
    await expect(result.current.getSetting('UNKNOWN')).resolves.toBeNull();
  });

  it.each([
    ['replaces a key of the list in place', 'THEME', 'red-dark', true],
    ['appends a key the list lacks', 'NEW_KEY', 'v', true],
    ['keeps the list when the write fails', 'THEME', 'broken', false],
  ])('setSetting %s', async (_case, key, value, ok) => {
    const store = preferenceStore();
    installFakeBridge({
      ...store.handlers,
      set_user_preference: (args) => {
        if (args.value === 'broken') throw 'Database error: locked';
        return store.handlers.set_user_preference(args);
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderSettings();
    await waitFor(() => expect(result.current.settings.THEME).toBeDefined());
    let answer: boolean | undefined;
    await act(async () => {
      answer = await result.current.setSetting(key, value);
    });
    expect(answer).toBe(ok);
    const keys = Object.keys(result.current.settings);
    if (ok) {
      expect(result.current.settings[key]).toBe(value);
      expect(keys.indexOf(key)).toBe(key === 'THEME' ? 0 : 28);
    } else {
      expect(result.current.settings.THEME).toBe('tobik-blue-light');
    }
    expect(store.rows.has('DATE_FORMAT')).toBe(false); // loading never writes defaults
  });

  it('reloads every 30 seconds, so a change made elsewhere arrives', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const store = preferenceStore([['THEME', 'solarized']]);
    const { invoke } = installFakeBridge(store.handlers);
    const { result } = renderSettings();
    await waitFor(() => expect(result.current.settings.THEME).toBe('solarized'));
    const before = result.current.settings;
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(result.current.settings).toBe(before); // an equal list leaves everything untouched
    store.rows.set('THEME', 'green-dark');
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(result.current.settings.THEME).toBe('green-dark');
  });

  it('keeps a saved value when a load that began before the save ends after it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const store = preferenceStore([['THEME', 'red-light'], ['DATE_FORMAT', 'DD.MM']]);
    const held: ReturnType<typeof deferred<[string, string][]>>[] = [];
    installFakeBridge({
      ...store.handlers,
      get_all_user_preferences: () => {
        // Each load reads the store when it starts, as the back end does, and answers when the test says.
        const snapshot = store.handlers.get_all_user_preferences();
        const answer = deferred<[string, string][]>();
        held.push(answer);
        return answer.promise.then(() => snapshot);
      },
    });
    const answerLoad = (n: number) => act(async () => {
      held[n].resolve([]);
      await vi.advanceTimersByTimeAsync(10); // the cache tells its users on a timer
    });
    const { result } = renderSettings();
    await answerLoad(0);
    await waitFor(() => expect(result.current.settings.THEME).toBe('red-light'));

    // DATE_FORMAT changes elsewhere; a periodic load reads the store; THEME is saved while it is out.
    store.rows.set('DATE_FORMAT', 'MM/DD');
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(held).toHaveLength(2);
    await act(async () => {
      await result.current.setSetting('THEME', 'green-dark');
    });
    await answerLoad(1);
    expect(result.current.settings.DATE_FORMAT).toBe('MM/DD');
    expect(result.current.settings.THEME).toBe('green-dark');

    // A load that starts after the save brings the store's word for every key again.
    store.rows.set('THEME', 'yellow-dark');
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(held).toHaveLength(3);
    await answerLoad(2);
    expect(result.current.settings.THEME).toBe('yellow-dark');
  });

  it('keeps what it had when a load fails, after one retry a second later', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const store = preferenceStore([['THEME', 'red-light']]);
    let failing = false;
    const { invoke } = installFakeBridge({
      get_all_user_preferences: () => {
        if (failing) throw 'Database error: gone';
        return store.handlers.get_all_user_preferences();
      },
    });
    const { result } = renderSettings();
    await waitFor(() => expect(result.current.settings.THEME).toBe('red-light'));
    failing = true;
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect(invoke).toHaveBeenCalledTimes(3);
    expect(result.current.settings.THEME).toBe('red-light');
  });
});

describe('ThemeWatcher', () => {
  it('applies the default at once, then the stored theme, then each new choice', async () => {
    installFakeBridge(preferenceStore([['THEME', 'magenta-dark']]).handlers);
    let settings!: ReturnType<typeof useSettings>;
    function Grab() {
      settings = useSettings();
      return null;
    }
    const client = freshClient();
    render(
      <QueryClientProvider client={client}>
        <SettingsProvider>
          <ThemeWatcher />
          <Grab />
        </SettingsProvider>
      </QueryClientProvider>,
    );
    const root = document.documentElement;
    expect(root.style.getPropertyValue('--canvas-background')).toBe('#F6F8FE');
    await waitFor(() => expect(root.getAttribute('data-theme')).toBe('magenta-dark'));
    expect(root.style.getPropertyValue('--canvas-background')).toBe('#260429');
    await act(async () => {
      await settings.setSetting('THEME', 'yellow-dark');
    });
    expect(root.style.getPropertyValue('--accent-background')).toBe('#EAB308');
  });
});
