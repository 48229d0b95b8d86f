import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultUserDataConfig } from '../../shared/userData/defaultUserDataConfig';
import * as edits from '../../shared/userData/userDataEdits';
import type { UserDataConfig } from '../../shared/userData/userDataTypes';
import { installFakeBridge } from '../../testing/fakeBridge';
import { chartDataKey, columnDataKey, tableDataKey } from './cacheKeys';
import { buildTableQueries, fetchChart, fetchColumn, fetchTable } from './tableRequests';

const cfg = defaultUserDataConfig;
const ROW = { RowCount: 3 };

/** A bridge whose get_table_data answers one row and records what it was asked. */
function recordRequests() {
  const { invoke } = installFakeBridge({ get_table_data: () => [ROW] });
  const sent = () => invoke.mock.calls.map(([, args]) => (args as { options: Record<string, unknown> }).options);
  return { invoke, sent };
}

const withFilter = (config: UserDataConfig, table: string, alias: string, value: unknown) =>
  edits.addFilterToColumn(config, table, alias, { operator: '=', value }).config;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('table pages', () => {
  it.each(cfg.configs.map((t) => [t.tableName, t] as const))('%s is asked for as configured', async (name, table) => {
    const { sent } = recordRequests();
    expect(await fetchTable(cfg, name)).toEqual([ROW]);
    expect(sent()).toEqual([{ table: name, columns: table.columns, limit: 25, offset: 0 }]);
    const aliases = table.columns.map((c) => c.selectAlias);
    expect([aliases[0], aliases.at(-1)]).toEqual(['Rowid', 'RowCount']);
    // Every field travels, the front end's own included.
    expect(Object.keys((sent()[0].columns as object[])[0])).toEqual(expect.arrayContaining(['remWidth', 'showColumn']));
    expect(tableDataKey(name, table)).toEqual([
      'table-data', name, 25, 0, ...table.columns.flatMap((c) => [c.selectAlias, [], c.orderBy]),
    ]);
  });

  it('asks 100 rows of a table without a limit, and no columns when its list is not a list', () => {
    const odd = { lastUpdate: new Date(0), configs: [{ tableName: 'A', columns: 'x' }, { tableName: 'B', limit: 5 }] };
    expect(buildTableQueries(odd as unknown as UserDataConfig)).toEqual([
      { table: 'A', columns: [], limit: 100, offset: 0 },
      { table: 'B', columns: [], limit: 5, offset: 0 },
    ]);
  });

  it('sends nothing for a table that the configuration lacks', async () => {
    const { invoke } = recordRequests();
    expect(await fetchTable(cfg, 'PROCESS_INFO')).toEqual([]);
    expect(await fetchColumn(cfg, 'PROCESS_INFO', 'Name')).toEqual([]);
    expect(await fetchChart(cfg, 'PROCESS_INFO', 'x')).toEqual([]);
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('column value lists', () => {
  it.each([
    ['EVENT_LOGS', 'Rowid', { calcColumn: 'rowid', orderBy: 'ASC', castType: 'INTEGER', limit: 25 }],
    ['EVENT_LOGS', 'RowCount', { calcColumn: 'count(1)', orderBy: 'DESC', limit: 25 }],
    ['TASK_INFO', 'Last Run Time', { calcColumn: 'last_run_time', orderBy: 'ASC', limit: 15 }],
    // Filters are left out, the column's own and the others'.
    ['EVENT_LOGS', 'Provider Name', { calcColumn: 'provider_name', filters: [], limit: 25 }],
  ])('%s %s is sent alone, unfiltered, with its own limit', async (table, alias, expected) => {
    const { sent } = recordRequests();
    let config = withFilter(cfg, 'EVENT_LOGS', 'Provider Name', 'EventLog');
    config = withFilter(config, 'EVENT_LOGS', 'Event Level', 'Error');
    await fetchColumn(config, table, alias);
    const [options] = sent();
    expect(options).toMatchObject({ table, limit: expected.limit, offset: 0 });
    expect(options.columns).toHaveLength(1);
    expect((options.columns as object[])[0]).toMatchObject({ selectAlias: alias, filters: [], ...expected });
  });

  it('fills the defaults of a column whose fields are null or missing', async () => {
    const { sent } = recordRequests();
    const bare = { key: 'k', ordinal: 0, calcColumn: 'name', selectAlias: 'Name', castType: null, orderBy: null };
    const config = { lastUpdate: new Date(0), configs: [{ tableName: 'T', limit: 7, offset: 50, columns: [bare] }] };
    await fetchColumn(config as unknown as UserDataConfig, 'T', 'Name');
    expect(sent()).toEqual([{
      table: 'T', limit: 25, offset: 0,
      columns: [{ ...bare, filters: [], orderBy: 'ASC', castType: 'TEXT', limit: 25, offset: 0, remWidth: 100, showColumn: true }],
    }]);
  });
});

describe('chart rows', () => {
  const aliasesAndFilters = (options: Record<string, unknown>) =>
    (options.columns as { selectAlias: string; filters: unknown[]; limit: number; offset: number }[])
      .map((c) => [c.selectAlias, c.filters.length, c.limit, c.offset]);

  it.each([
    ['without filters in the configuration', false, null, [['Event Level', 0, 25, 0], ['RowCount', 0, 25, 0]]],
    ['ignoring the filters', false, 'Provider Name', [['Event Level', 0, 25, 0], ['RowCount', 0, 25, 0]]],
    ['following a filter on another column', true, 'Provider Name',
      [['Event Level', 0, 25, 0], ['RowCount', 0, 25, 0], ['Provider Name', 1, 25, 0]]],
    ['following a filter on its own x column', true, 'Event Level', [['Event Level', 1, 25, 0], ['RowCount', 0, 25, 0]]],
  ])('events_by_level %s', async (_case, includeFilters, filtered, expected) => {
    const { sent } = recordRequests();
    const config = filtered ? withFilter(cfg, 'EVENT_LOGS', filtered, 'x') : cfg;
    expect(await fetchChart(config, 'EVENT_LOGS', 'events_by_level', includeFilters)).toEqual([ROW]);
    expect(sent()).toHaveLength(1);
    expect(sent()[0]).toMatchObject({ table: 'EVENT_LOGS', limit: 25, offset: 0 });
    expect(aliasesAndFilters(sent()[0])).toEqual(expected);
  });

  it('follows the filters when not told otherwise', async () => {
    const { sent } = recordRequests();
    await fetchChart(withFilter(cfg, 'EVENT_LOGS', 'Log Name', 'System'), 'EVENT_LOGS', 'events_by_level');
    expect(aliasesAndFilters(sent()[0]).map(([alias]) => alias)).toEqual(['Event Level', 'RowCount', 'Log Name']);
  });

  it.each([
    ['a key', 'pnp_class', 'Pnp Class'],
    ['a selectAlias', 'Pnp Class', 'Pnp Class'],
    ['a calcColumn', 'count(1)', 'RowCount'],
    // Several columns may answer to one name: the first in list order wins.
    ['a name two columns answer to', 'name', 'Name'],
  ])('matches an x column named by %s', async (_case, xColumn, alias) => {
    const { sent } = recordRequests();
    const config = structuredClone(cfg);
    const drivers = config.configs[1];
    drivers.columns.push({ ...drivers.columns[1], selectAlias: 'Second Name' });
    drivers.charts[0].xColumn = xColumn;
    await fetchChart(config, 'DEVICE_DRIVERS', 'drivers_by_pnp_class', false);
    expect(aliasesAndFilters(sent()[0]).map(([a]) => a)).toEqual([alias, 'RowCount']);
  });

  it('drops names that match no column, and sends the legend column after the axes', async () => {
    const { sent } = recordRequests();
    const config = structuredClone(cfg);
    config.configs[0].charts[0].xColumn = 'No Such Column';
    config.configs[0].charts[0].legendColumn = 'log_name';
    config.configs[0].charts[0].limit = 5;
    await fetchChart(config, 'EVENT_LOGS', 'events_by_level', false);
    expect(sent()[0]).toMatchObject({ limit: 5, offset: 0 });
    expect(aliasesAndFilters(sent()[0])).toEqual([['RowCount', 0, 5, 0], ['Log Name', 0, 5, 0]]);
  });

  it('sends nothing for a chart the table lacks, one given as plain text, or one whose names match nothing', async () => {
    const { invoke } = recordRequests();
    const config = structuredClone(cfg) as unknown as { configs: { charts: unknown[] }[] };
    config.configs[0].charts.push('plain_chart');
    (config.configs[0].charts[0] as { xColumn: string; yColumn: string }).xColumn = 'x';
    (config.configs[0].charts[0] as { xColumn: string; yColumn: string }).yColumn = 'y';
    const typed = config as unknown as UserDataConfig;
    for (const key of ['no_such_chart', 'plain_chart', 'events_by_level']) {
      expect(await fetchChart(typed, 'EVENT_LOGS', key)).toEqual([]);
    }
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('failures', () => {
  it.each([
    ['a back-end error', () => { throw "Query failed: no such column: nope"; }, "Query failed: no such column: nope"],
    ['the bridge refusing the argument', () => { throw 'invalid args `options` for command `get_table_data`: x'; },
      'invalid args `options` for command `get_table_data`: x'],
  ])('%s yields no rows and one console line naming the request', async (_case, handler, error) => {
    installFakeBridge({ get_table_data: handler });
    expect(await fetchTable(cfg, 'EVENT_LOGS')).toEqual([]);
    expect(await fetchColumn(cfg, 'EVENT_LOGS', 'Log Name')).toEqual([]);
    expect(await fetchChart(cfg, 'EVENT_LOGS', 'events_by_provider')).toEqual([]);
    expect(vi.mocked(console.error).mock.calls).toEqual([
      ['[IPC:Error] TableFetch failed:', error],
      ['[IPC:Error] ColumnFetch:Log Name failed:', error],
      ['[IPC:Error] ChartFetch:events_by_provider failed:', error],
    ]);
  });

  it('turns a null answer into no rows, without a line', async () => {
    installFakeBridge({ get_table_data: () => null });
    expect(await fetchTable(cfg, 'EVENT_LOGS')).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe('cache keys follow what each request is built from', () => {
  type Edit = (c: UserDataConfig) => UserDataConfig;
  const T = 'EVENT_LOGS';
  const keys = (config: UserDataConfig) => {
    const table = config.configs[0];
    return {
      table: tableDataKey(T, table),
      column: columnDataKey(T, 'Provider Name', table),
      otherColumn: columnDataKey(T, 'Log Name', table),
      chart: chartDataKey(T, 'events_by_level', true, table),
      dashboardChart: chartDataKey(T, 'events_by_level', false, table),
    };
  };

  it.each<[string, Edit, string[]]>([
    ['a sort', (c) => edits.setColumnSort(c, T, 'Message', 'DESC').config, ['table', 'chart', 'dashboardChart']],
    ['a sort of the listed column', (c) => edits.setColumnSort(c, T, 'Provider Name', 'DESC').config,
      ['table', 'column', 'chart', 'dashboardChart']],
    ['a ticked value', (c) => withFilter(c, T, 'Provider Name', 'EventLog'), ['table', 'column', 'chart']],
    ['a moved column', (c) => edits.moveColumnOrdinal(c, T, 2, 1).config, ['table', 'chart', 'dashboardChart']],
    ['a bigger page', (c) => edits.setTableLimitOffset(c, T, 125).config, ['table']],
    ['a longer value list', (c) => edits.setColumnLimitOffset(c, T, 'Provider Name', 50).config, ['column']],
    ['a width', (c) => edits.setColumnWidth(c, T, 'Provider Name', 40).config, []],
  ])('%s changes exactly the keys it should', (_case, edit, changed) => {
    const before = keys(cfg);
    const after = keys(edit(cfg));
    const differ = Object.keys(before).filter((k) =>
      JSON.stringify(before[k as keyof typeof before]) !== JSON.stringify(after[k as keyof typeof after]));
    expect(differ).toEqual(changed);
  });
});
