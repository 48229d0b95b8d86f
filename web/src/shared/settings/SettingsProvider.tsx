import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { createProviderContext } from '../providerContext';
import { load_all_settings, type SettingPair } from './loadAllSettings';
import { putSetting } from './putSetting';
import { RecentSaves } from './recentSaves';

export interface SettingsValue {
  /** key -> value text of the current list; empty until the first load has finished. */
  settings: Record<string, string>;
  /** True once a load has succeeded; a save alone does not count. */
  loaded: boolean;
  getSetting(key: string): Promise<string | null>;
  setSetting(key: string, value: string): Promise<boolean>;
}

const [SettingsContext, useSettings] = createProviderContext<SettingsValue>('useSettings', 'SettingsProvider');
export { useSettings };

function withValue(list: SettingPair[], key: string, value: string): SettingPair[] {
  return list.some(([k]) => k === key)
    ? list.map(([k, v]): SettingPair => (k === key ? [k, value] : [k, v]))
    : [...list, [key, value]];
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const [recentSaves] = useState(() => new RecentSaves());
  const { data } = useQuery({
    queryKey: ['user-settings'],
    queryFn: async () => {
      const started = recentSaves.loadStarted();
      return recentSaves.settle(await load_all_settings(), started);
    },
    refetchOnWindowFocus: false,
    refetchOnMount: false,
    retry: 1,
  });
  const [list, setList] = useState<SettingPair[]>([]);
  const [loaded, setLoaded] = useState(false);

  // The cache keeps the previous result when a load brings equal content, so
  // this runs only for a changed list and leaves the saves made since alone.
  useEffect(() => {
    if (!data) return;
    setList(data);
    setLoaded(true);
  }, [data]);

  const setSetting = useCallback(async (key: string, value: string) => {
    const ok = await putSetting(key, value);
    if (ok) {
      recentSaves.saveFinished(key, value);
      setList((current) => withValue(current, key, value));
    }
    return ok;
  }, [recentSaves]);

  const value = useMemo<SettingsValue>(() => {
    // No prototype, so a stored key such as "__proto__" is just a key.
    const settings: Record<string, string> = Object.create(null);
    for (const [k, v] of list) if (!Object.hasOwn(settings, k)) settings[k] = v;
    return {
      settings,
      loaded,
      getSetting: async (key) => list.find(([k]) => k === key)?.[1] ?? null,
      setSetting,
    };
  }, [list, loaded, setSetting]);

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
