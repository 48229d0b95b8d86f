import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { renderHookWithConfig, renderWithConfig } from '../../testing/renderWithConfig';
import { defaultUserDataConfig } from '../../shared/userData/defaultUserDataConfig';
import { setColumnSort } from '../../shared/userData/userDataEdits';
import { useConfig } from '../config/ConfigProvider';
import { useChartData, useColumnData, useTableData } from './tableDataQueries';
import { TableDataProvider } from './TableDataProvider';

type Options = { table: string; columns: { selectAlias: string; orderBy?: string }[] };

/** get_table_data answers from a queue of promises the test settles, one per request. */
function pendingRequests(preferences: Record<string, (args: Record<string, unknown>) => unknown> = preferenceStore().handlers) {
  const requests: { options: Options; answer: ReturnType<typeof deferred<unknown[]>> }[] = [];
  const { invoke } = installFakeBridge({
    ...preferences,
    'plugin:event|listen': () => 1,
    get_table_data: ({ options }) => {
      const answer = deferred<unknown[]>();
      requests.push({ options: options as Options, answer });
      return answer.promise;
    },
  });
  return { invoke, requests };
}

/** Edits made before the stored configuration is adopted would be replaced by it. */
const configAdopted = () =>
  waitFor(() => expect(console.log).toHaveBeenCalledWith('ConfigProvider: Retrieved setting:', expect.anything()));

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('TableDataProvider', () => {
  it('keeps the first table subscribed from the start, and no value list of its columns', async () => {
    const { requests } = pendingRequests();
    renderWithConfig(<TableDataProvider><p>page</p></TableDataProvider>);
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].answer.resolve([]));
    expect(requests.map((r) => [r.options.table, r.options.columns.map((c) => c.selectAlias).join(',')])).toEqual([
      ['EVENT_LOGS', 'Rowid,Time Created,Provider Name,Log Name,Event Level,Event ID,Message,RowCount'],
    ]);
  });
});

describe('on "database-changed"', () => {
  it('the page in view asks again at once', async () => {
    const { requests } = pendingRequests();
    renderWithConfig(<TableDataProvider><p>page</p></TableDataProvider>);
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].answer.resolve([]));
    await waitFor(() => expect(window.__KESTRUNE__!.transformCallback).toHaveBeenCalled());
    const [[databaseChanged]] = vi.mocked(window.__KESTRUNE__!.transformCallback).mock.calls;
    await act(async () => databaseChanged(null));
    await waitFor(() => expect(requests).toHaveLength(2));
    expect(requests.map((r) => r.options.table)).toEqual(['EVENT_LOGS', 'EVENT_LOGS']);
  });
});

describe('the first queries', () => {
  // Every kind of query of the main window: a grid, a chart and an open value list.
  const everyKind = () => [
    useTableData('SERVICE_INFO'),
    ...useChartData([{ table: 'SERVICE_INFO', chartKey: 'services_by_status_code' }]),
    useColumnData('SERVICE_INFO', 'Status Code', { enabled: true }),
  ];
  const sortOf = (options: Options) => options.columns.find((c) => c.selectAlias === 'Status Code')?.orderBy;

  it('wait for the stored configuration and go out with it', async () => {
    const load = deferred<[string, string][]>();
    const stored = setColumnSort(defaultUserDataConfig, 'SERVICE_INFO', 'Status Code', 'DESC').config;
    const { requests } = pendingRequests({ get_all_user_preferences: () => load.promise });
    const { result } = renderHookWithConfig(everyKind);
    await act(async () => {});
    expect(requests).toHaveLength(0);
    // Meanwhile the views say they are loading, not that there is no data.
    expect(result.current.map((query) => query.isLoading)).toEqual([true, true, true]);
    await act(async () => load.resolve([['SYS_USER_DATA_CONFIG', JSON.stringify(stored)]]));
    await waitFor(() => expect(requests).toHaveLength(3));
    await act(async () => {});
    expect(requests).toHaveLength(3);
    expect(requests.map((r) => sortOf(r.options))).toEqual(['DESC', 'DESC', 'DESC']);
  });

  it('go out with the built-in configuration when the preferences cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { requests } = pendingRequests({
      get_all_user_preferences: () => {
        throw 'Database error: no such table';
      },
    });
    renderHookWithConfig(everyKind);
    await waitFor(() => expect(requests).toHaveLength(3));
    expect(requests.map((r) => sortOf(r.options))).toEqual(['ASC', 'ASC', 'ASC']);
  });
});

describe('the hooks', () => {
  it('a grid keeps its rows while a new sort loads, and shows the new rows once they arrive', async () => {
    const { requests } = pendingRequests();
    const { result } = renderHookWithConfig(() => ({ grid: useTableData('SERVICE_INFO'), config: useConfig() }));
    expect(result.current.grid.isLoading).toBe(true);
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].answer.resolve([{ Name: 'a' }]));
    await waitFor(() => expect(result.current.grid.data).toEqual([{ Name: 'a' }]));

    await configAdopted();
    act(() => result.current.config.setColumnSort('SERVICE_INFO', 'Name', 'DESC'));
    await waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[1].options.columns.find((c) => c.selectAlias === 'Name')?.orderBy).toBe('DESC');
    expect(result.current.grid).toMatchObject({ data: [{ Name: 'a' }], isLoading: false, isFetching: true });
    await act(async () => requests[1].answer.resolve([{ Name: 'z' }]));
    await waitFor(() => expect(result.current.grid.data).toEqual([{ Name: 'z' }]));
  });

  it('each chart keeps its own previous rows while its new key loads', async () => {
    const { requests } = pendingRequests();
    const { result } = renderHookWithConfig(() => ({
      charts: useChartData([
        { table: 'STARTUP_APPS', chartKey: 'startups_by_user' },
        { table: 'STARTUP_APPS', chartKey: 'startups_by_name', includeFilters: false },
      ]),
      config: useConfig(),
    }));
    await waitFor(() => expect(requests).toHaveLength(2));
    await act(async () => {
      requests[0].answer.resolve([{ User: 'a' }]);
      requests[1].answer.resolve([{ Name: 'b' }]);
    });
    await waitFor(() => expect(result.current.charts[1].data).toEqual([{ Name: 'b' }]));
    await configAdopted();
    // A ticked value reaches only the chart that follows the filters.
    act(() => result.current.config.addFilterToColumn('STARTUP_APPS', 'Location', { operator: '=', value: 'HKCU' }));
    await waitFor(() => expect(requests).toHaveLength(3));
    expect(requests[2].options.columns.map((c) => c.selectAlias)).toEqual(['User', 'RowCount', 'Location']);
    expect(result.current.charts.map((c) => [c.data, c.isLoading])).toEqual([[[{ User: 'a' }], false], [[{ Name: 'b' }], false]]);
    await act(async () => requests[2].answer.resolve([{ User: 'a', Location: 'HKCU' }]));
    await waitFor(() => expect(result.current.charts[0].data).toEqual([{ User: 'a', Location: 'HKCU' }]));
    expect(requests).toHaveLength(3);
  });

  it('a value list asks only while it is enabled', async () => {
    const { requests } = pendingRequests();
    renderHookWithConfig(() => useColumnData('TASK_INFO', 'State', { enabled: false }));
    await act(async () => {});
    expect(requests).toHaveLength(0);
    const enabled = renderHookWithConfig(() => useColumnData('TASK_INFO', 'State'));
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].answer.resolve([{ State: 3 }]));
    await waitFor(() => expect(enabled.result.current.data).toEqual([{ State: 3 }]));
  });
});
