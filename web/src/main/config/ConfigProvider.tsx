import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createProviderContext } from '../../shared/providerContext';
import { useSettings } from '../../shared/settings/SettingsProvider';
import { DEFAULT_USER_DATA_CONFIG_TEXT } from '../../shared/userData/defaultUserDataConfig';
import { parse_user_data_config } from '../../shared/userData/parseUserDataConfig';
import * as edits from '../../shared/userData/userDataEdits';
import type { EditResult } from '../../shared/userData/userDataEdits';
import type { ColumnFilter, SortDirection, TableConfig, UserDataConfig } from '../../shared/userData/userDataTypes';
import { normaliseLimits } from './normaliseLimits';
import { usePreferencesLoadFailed } from './usePreferencesLoadFailed';

const SETTING_KEY = 'SYS_USER_DATA_CONFIG';

export interface ConfigValue {
  cfg: UserDataConfig;
  /**
   * True once the stored configuration has been adopted, or once the
   * preferences failed to load and the built-in one stands. The table queries
   * wait for it, so that none runs once with the built-in configuration only
   * to be replaced by the stored one a moment later.
   */
  ready: boolean;
  getTableConfig(tableName: string): TableConfig | undefined;
  getColumnLimitOffset(tableName: string, selectAlias: string): { limit: number; offset: number } | undefined;
  addFilterToColumn(tableName: string, selectAlias: string, filter: ColumnFilter): void;
  removeFilterFromColumn(tableName: string, selectAlias: string, index: number): void;
  clearFiltersFromColumn(tableName: string, selectAlias: string): void;
  moveColumnOrdinal(tableName: string, fromIndex: number, toIndex: number): void;
  setTableLimitOffset(tableName: string, limit?: number, offset?: number): void;
  setColumnLimitOffset(tableName: string, selectAlias: string, limit?: number, offset?: number): void;
  setColumnWidth(tableName: string, selectAlias: string, remWidth: number): void;
  setColumnSort(tableName: string, selectAlias: string, direction: SortDirection | null): void;
}

const [ConfigContext, useConfig] = createProviderContext<ConfigValue>('useConfig', 'ConfigProvider');
export { useConfig };

type ConfigState = UserDataConfig | string | null;

/** The main window's one table-view configuration: read once from the preferences, stored after every edit. */
export function ConfigProvider({ children }: { children: ReactNode }) {
  const { loaded, getSetting, setSetting } = useSettings();
  const [state, setState] = useState<ConfigState>(null);
  const [adoptedStored, setAdoptedStored] = useState(false);
  // Once the built-in configuration stands, the queries go on with it even
  // while a later read of the preferences runs.
  const [builtInStands, setBuiltInStands] = useState(false);
  const loadFailed = usePreferencesLoadFailed();
  if (loadFailed && !builtInStands) setBuiltInStands(true);
  const ready = adoptedStored || builtInStands;
  // Edits chain on the configuration the previous edit left, even within one render.
  const current = useRef<ConfigState>(null);
  const adopted = useRef(false);

  useEffect(() => {
    if (!loaded || adopted.current) return;
    adopted.current = true;
    void getSetting(SETTING_KEY).then((value) => {
      console.log('ConfigProvider: Retrieved setting:', { key: SETTING_KEY, value });
      const next = value !== null ? normaliseLimits(parse_user_data_config(value)) : DEFAULT_USER_DATA_CONFIG_TEXT;
      current.current = next;
      setState(next);
      setAdoptedStored(true);
    });
  }, [loaded, getSetting]);

  const apply = useCallback(
    (edit: (cfg: ConfigState) => EditResult) => {
      const { config, path } = edit(current.current);
      current.current = config;
      setState(config);
      console.log('ConfigProvider.persist: Updating setting with new QueryOptions', { path, QueryOptions: config });
      void setSetting(SETTING_KEY, JSON.stringify(config));
    },
    [setSetting],
  );

  const value = useMemo<ConfigValue>(() => {
    const cfg = parse_user_data_config(state);
    const getTableConfig = (tableName: string) => cfg.configs.find((t) => t?.tableName === tableName);
    return {
      cfg,
      ready,
      getTableConfig,
      getColumnLimitOffset: (tableName, selectAlias) => {
        const column = getTableConfig(tableName)?.columns?.find((c) => c?.selectAlias === selectAlias);
        return column ? { limit: column.limit, offset: column.offset } : undefined;
      },
      addFilterToColumn: (t, a, filter) => apply((c) => edits.addFilterToColumn(c, t, a, filter)),
      removeFilterFromColumn: (t, a, index) => apply((c) => edits.removeFilterFromColumn(c, t, a, index)),
      clearFiltersFromColumn: (t, a) => apply((c) => edits.clearFiltersFromColumn(c, t, a)),
      moveColumnOrdinal: (t, from, to) => apply((c) => edits.moveColumnOrdinal(c, t, from, to)),
      setTableLimitOffset: (t, limit, offset) => apply((c) => edits.setTableLimitOffset(c, t, limit, offset)),
      setColumnLimitOffset: (t, a, limit, offset) => apply((c) => edits.setColumnLimitOffset(c, t, a, limit, offset)),
      setColumnWidth: (t, a, width) => apply((c) => edits.setColumnWidth(c, t, a, width)),
      setColumnSort: (t, a, direction) => apply((c) => edits.setColumnSort(c, t, a, direction)),
    };
  }, [state, ready, apply]);

  return <ConfigContext.Provider value={value}>{children}</ConfigContext.Provider>;
}
