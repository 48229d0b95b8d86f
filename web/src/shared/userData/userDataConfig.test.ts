import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_USER_DATA_CONFIG_TEXT, defaultUserDataConfig } from './defaultUserDataConfig';
import { parse_user_data_config } from './parseUserDataConfig';
import {
  addFilterToColumn, clearFiltersFromColumn, moveColumnOrdinal, removeFilterFromColumn, setColumnLimitOffset,
  setColumnSort, setColumnWidth, setTableLimitOffset,
} from './userDataEdits';
import type { ColumnSpec, UserDataConfig } from './userDataTypes';

const EDIT_TIME = new Date('2026-05-01T10:00:00.000Z');

function eventLogs(config: UserDataConfig) {
  return config.configs[0];
}
function aliases(config: UserDataConfig, t = 0) {
  return config.configs[t].columns.map((c) => c.selectAlias);
}

describe('defaultUserDataConfig', () => {
  it('holds five tables of 25 rows with fifteen charts, framed by Rowid and RowCount', () => {
    expect(defaultUserDataConfig.configs.map((t) => [t.tableName, t.displayName, t.limit, t.offset])).toEqual([
      ['EVENT_LOGS', 'Events', 25, 0], ['DEVICE_DRIVERS', 'Drivers', 25, 0], ['SERVICE_INFO', 'Services', 25, 0],
      ['STARTUP_APPS', 'Startups', 25, 0], ['TASK_INFO', 'Tasks', 25, 0],
    ]);
    expect(defaultUserDataConfig.configs.flatMap((t) => t.charts)).toHaveLength(15);
    for (const table of defaultUserDataConfig.configs) {
      const first = table.columns[0];
      const last = table.columns.at(-1)!;
      expect(first).toMatchObject({ key: 'rowid', calcColumn: 'rowid', selectAlias: 'Rowid', orderBy: null, ordinal: 0 });
      expect(last).toMatchObject({ key: 'rowcount', calcColumn: 'count(1)', selectAlias: 'RowCount', orderBy: 'DESC' });
      expect(last.remWidth).toBe(table.tableName === 'DEVICE_DRIVERS' ? 20 : 5);
    }
    expect(defaultUserDataConfig.configs.map((t) => t.columns.map((c) => c.ordinal))).toEqual([
      [0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 2, 3, 5, 6, 7, 8], [0, 1, 2, 3, 4, 5, 6],
      [0, 1, 2, 3, 4, 5, 6, 7, 8],
    ]);
    const tasks = defaultUserDataConfig.configs[4].columns;
    expect(tasks.filter((c) => c.limit === 15).map((c) => c.selectAlias)).toEqual(['Last Run Time', 'Next Run Time']);
    expect(defaultUserDataConfig.configs[4].charts.map((c) => c.chartType)).toEqual(['pie', 'pie', 'bar']);
  });

  it('is written with the fixed key order', () => {
    const parsed = JSON.parse(DEFAULT_USER_DATA_CONFIG_TEXT);
    expect(Object.keys(parsed)).toEqual(['lastUpdate', 'configs']);
    expect(parsed.lastUpdate).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Object.keys(parsed.configs[0])).toEqual(['tableName', 'displayName', 'limit', 'offset', 'columns', 'charts']);
    expect(Object.keys(parsed.configs[0].columns[0])).toEqual([
      'key', 'ordinal', 'calcColumn', 'selectAlias', 'castType', 'filters', 'limit', 'offset', 'orderBy', 'remWidth',
      'showColumn',
    ]);
    expect(parsed.configs[0].charts[0]).toEqual({
      chartKey: 'events_by_level', title: 'Events by Event Level', chartType: 'bar', xColumn: 'Event Level',
      yColumn: 'rowcount', legendColumn: null, limit: 25, offset: 0,
    });
  });
});

describe('parse_user_data_config', () => {
  const storedDate = '2025-01-02T03:04:05.006Z';
  it.each([
    ['null', null],
    ['nothing', undefined],
    ['text that is not JSON', '{"configs": ['],
    ['a JSON number', '5'],
  ])('gives the default itself for %s', (_case, value) => {
    expect(parse_user_data_config(value)).toBe(defaultUserDataConfig);
  });

  it.each([
    ['configs not a list', { lastUpdate: storedDate, configs: 'x' }, storedDate, 'default tables'],
    ['no lastUpdate', { configs: [] }, null, 'own tables'],
    ['stored text', JSON.stringify({ lastUpdate: storedDate, configs: [] }), storedDate, 'own tables'],
  ])('with %s takes each part from the value or the default', (_case, value, date, tables) => {
    const result = parse_user_data_config(value);
    expect(result.lastUpdate).toEqual(date ? new Date(date) : defaultUserDataConfig.lastUpdate);
    expect(result.lastUpdate).toBeInstanceOf(Date);
    if (tables === 'default tables') expect(result.configs).toBe(defaultUserDataConfig.configs);
    else expect(result.configs).toEqual([]);
  });
});

describe('edits', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(EDIT_TIME);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const filter = { operator: '=' as const, value: 'Error' };
  const withFilters = addFilterToColumn(
    addFilterToColumn(defaultUserDataConfig, 'EVENT_LOGS', 'Event Level', filter).config,
    'EVENT_LOGS', 'Event Level', { operator: '=', value: 'Warning' },
  ).config;
  const level = (config: UserDataConfig): ColumnSpec => eventLogs(config).columns[4];

  it.each([
    ['addFilterToColumn', () => addFilterToColumn(defaultUserDataConfig, 'EVENT_LOGS', 'Event Level', filter),
      'configs[0].columns[4].filters', (c: UserDataConfig) => expect(level(c).filters).toEqual([filter])],
    ['addFilterToColumn on a column whose filters are not a list',
      () => addFilterToColumn({ ...withFilters, configs: [{ ...eventLogs(withFilters), columns: [{ ...level(withFilters), filters: null as never }] }] },
        'EVENT_LOGS', 'Event Level', filter),
      'configs[0].columns[0].filters', (c: UserDataConfig) => expect(c.configs[0].columns[0].filters).toEqual([filter])],
    ['removeFilterFromColumn', () => removeFilterFromColumn(withFilters, 'EVENT_LOGS', 'Event Level', 0),
      'configs[0].columns[4].filters', (c: UserDataConfig) => expect(level(c).filters).toEqual([{ operator: '=', value: 'Warning' }])],
    ['removeFilterFromColumn at -1', () => removeFilterFromColumn(withFilters, 'EVENT_LOGS', 'Event Level', -1),
      'configs[0].columns[4].filters', (c: UserDataConfig) => expect(level(c).filters).toHaveLength(2)],
    ['removeFilterFromColumn past the end', () => removeFilterFromColumn(withFilters, 'EVENT_LOGS', 'Event Level', 2),
      'configs[0].columns[4].filters', (c: UserDataConfig) => expect(level(c).filters).toHaveLength(2)],
    ['removeFilterFromColumn on a missing column', () => removeFilterFromColumn(withFilters, 'EVENT_LOGS', 'Nope', 0),
      'configs[0].columns[-1].filters', (c: UserDataConfig) => expect(level(c).filters).toHaveLength(2)],
    ['clearFiltersFromColumn', () => clearFiltersFromColumn(withFilters, 'EVENT_LOGS', 'Event Level'),
      'configs[0].columns[4].filters', (c: UserDataConfig) => expect(level(c).filters).toEqual([])],
    ['moveColumnOrdinal first to last', () => moveColumnOrdinal(defaultUserDataConfig, 'EVENT_LOGS', 0, 8),
      'configs[0].columns', (c: UserDataConfig) => {
        expect(aliases(c)).toEqual(['Time Created', 'Provider Name', 'Log Name', 'Event Level', 'Event ID', 'Message', 'RowCount', 'Rowid']);
        expect(eventLogs(c).columns.at(-1)!.ordinal).toBe(0);
      }],
    ['moveColumnOrdinal 2 to 1', () => moveColumnOrdinal(defaultUserDataConfig, 'EVENT_LOGS', 2, 1),
      'configs[0].columns', (c: UserDataConfig) => {
        expect(aliases(c).slice(0, 3)).toEqual(['Rowid', 'Provider Name', 'Time Created']);
        expect(eventLogs(c).columns.slice(0, 3).map((col) => col.ordinal)).toEqual([0, 2, 1]);
      }],
    ['moveColumnOrdinal out of range', () => moveColumnOrdinal(defaultUserDataConfig, 'EVENT_LOGS', 0, 9),
      'configs[0].columns', (c: UserDataConfig) => expect(aliases(c)).toEqual(aliases(defaultUserDataConfig))],
    ['setTableLimitOffset with a limit only', () => setTableLimitOffset(defaultUserDataConfig, 'TASK_INFO', 125),
      ['configs[4].limit', 'configs[4].offset'], (c: UserDataConfig) => expect([c.configs[4].limit, c.configs[4].offset]).toEqual([125, 0])],
    ['setColumnLimitOffset', () => setColumnLimitOffset(defaultUserDataConfig, 'TASK_INFO', 'Next Run Time', 40, 5),
      ['configs[4].columns[5].limit', 'configs[4].columns[5].offset'],
      (c: UserDataConfig) => expect(c.configs[4].columns[5]).toMatchObject({ limit: 40, offset: 5 })],
    ['setColumnWidth', () => setColumnWidth(defaultUserDataConfig, 'SERVICE_INFO', 'Account', 22),
      'configs[2].columns[5].remWidth', (c: UserDataConfig) => expect(c.configs[2].columns[5].remWidth).toBe(22)],
    ['setColumnSort DESC', () => setColumnSort(defaultUserDataConfig, 'EVENT_LOGS', 'Message', 'DESC'),
      'configs[0].columns[6]', (c: UserDataConfig) => expect(eventLogs(c).columns[6].orderBy).toBe('DESC')],
    ['setColumnSort null on a null sort', () => setColumnSort(defaultUserDataConfig, 'EVENT_LOGS', 'Rowid', null),
      'configs[0].columns[0]', (c: UserDataConfig) => {
        expect('orderBy' in eventLogs(c).columns[0]).toBe(false);
        expect(JSON.stringify(eventLogs(c).columns[0])).not.toContain('orderBy');
      }],
    ['an edit of a missing table', () => setColumnWidth(defaultUserDataConfig, 'NO_TABLE', 'Name', 3),
      'configs[-1].columns[-1].remWidth', (c: UserDataConfig) => expect(c.configs).toEqual(JSON.parse(JSON.stringify(defaultUserDataConfig.configs)))],
  ] as const)('%s', (_name, run, path, check) => {
    const before = JSON.stringify(defaultUserDataConfig) + JSON.stringify(withFilters);
    const result = run();
    expect(result.path).toEqual(path);
    check(result.config);
    expect(result.config.lastUpdate).toEqual(EDIT_TIME);
    expect(JSON.stringify(defaultUserDataConfig) + JSON.stringify(withFilters)).toBe(before);
  });

  it('accepts stored text and puts a sort set after clearing back as the column\'s last key', () => {
    const cleared = setColumnSort(DEFAULT_USER_DATA_CONFIG_TEXT, 'EVENT_LOGS', 'Message', null).config;
    const sorted = setColumnSort(JSON.stringify(cleared), 'EVENT_LOGS', 'Message', 'ASC').config;
    expect(Object.keys(eventLogs(sorted).columns[6]).at(-1)).toBe('orderBy');
  });
});
