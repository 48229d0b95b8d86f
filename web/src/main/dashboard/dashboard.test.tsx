import { screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultUserDataConfig } from '../../shared/userData/defaultUserDataConfig';
import { addFilterToColumn } from '../../shared/userData/userDataEdits';
import type { UserDataConfig } from '../../shared/userData/userDataTypes';
import { installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { renderWithConfig } from '../../testing/renderWithConfig';
import { dashboardEntries } from './dashboardEntries';
import { dashboardLayout } from './dashboardLayout';
import { DashboardPage } from './DashboardPage';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('dashboard layout', () => {
  it.each([
    [0, 1, 100], [24, 1, 100], [343, 1, 199], [344, 1, 200], [675, 1, 407], [676, 2, 200], [1000, 2, 301],
    [1007, 2, 303], [1008, 3, 200], [1339, 3, 269], [188, 1, 103], [1340, 4, 200], [2000, 4, 303], [4156, 4, 640], [9000, 4, 640],
  ])('a width of %i px gives %i columns of charts %i px high', (width, columns, chartHeight) => {
    expect(dashboardLayout(width)).toEqual({ columns, chartHeight });
  });
});

describe('dashboard entries', () => {
  it('lists every chart of the default in table order', () => {
    const entries = dashboardEntries(defaultUserDataConfig);
    expect(entries).toHaveLength(15);
    expect([...new Set(entries.map((e) => e.table))]).toEqual(
      ['EVENT_LOGS', 'DEVICE_DRIVERS', 'SERVICE_INFO', 'STARTUP_APPS', 'TASK_INFO']);
    expect(entries[0]).toEqual({ table: 'EVENT_LOGS', key: 'events_by_level', chart: defaultUserDataConfig.configs[0].charts[0] });
  });

  it('takes a plain-text chart as key and title, and passes over charts without a usable key', () => {
    const config = { lastUpdate: new Date(0), configs: [
      { tableName: 'A', charts: ['plain', '', null, 7, { title: 'no key' }, { chartKey: '', title: 'empty' }] },
      { tableName: 'B', charts: 'not a list' },
      { tableName: 'C', charts: [] },
    ] } as unknown as UserDataConfig;
    expect(dashboardEntries(config)).toEqual([{ table: 'A', key: 'plain', chart: { chartKey: 'plain', title: 'plain' } }]);
  });
});

describe('DashboardPage', () => {
  it('draws a card per chart from unfiltered requests, even while the data view filters', async () => {
    const filtered = addFilterToColumn(defaultUserDataConfig, 'EVENT_LOGS', 'Provider Name', { operator: '=', value: 'x' }).config;
    const asked: { columns: { filters: unknown[] }[] }[] = [];
    installFakeBridge({
      ...preferenceStore([['SYS_USER_DATA_CONFIG', JSON.stringify(filtered)]]).handlers,
      get_table_data: ({ options }) => {
        asked.push(options as (typeof asked)[number]);
        return [];
      },
    });
    renderWithConfig(<DashboardPage />);
    expect(screen.getByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    await waitFor(() => expect(asked).toHaveLength(15));
    expect(asked.flatMap((o) => o.columns.flatMap((c) => c.filters))).toEqual([]);
    expect(document.querySelectorAll('[data-chart-id]')).toHaveLength(15);
    expect(screen.getByText('Tasks by Enabled').closest('[data-chart-id]')?.getAttribute('data-chart-id'))
      .toBe('TASK_INFO::tasks_by_enabled');
  });
});
