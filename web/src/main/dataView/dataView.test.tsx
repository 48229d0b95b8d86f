import { act, fireEvent, renderHook, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AskTobikProvider } from '../../shared/ask';
import type { ColumnFilter, SortDirection } from '../../shared/userData/userDataTypes';
import { installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { configWrapper, renderWithConfig } from '../../testing/renderWithConfig';
import { useConfig } from '../config/ConfigProvider';
import { draggedWidth, minimumColumnRem } from './columnWidth';
import { DataViewPage } from './DataViewPage';
import { scrollGrowth } from './scrollGrowth';
import { popupPlacement } from './popupPlacement';
import { draggedStrip, stripChartWidth } from './stripLayout';
import { useInfiniteScroll } from './useInfiniteScroll';
import { cellText, tickedFilterIndex } from './valueFilters';

type SentColumn = { selectAlias: string; filters?: ColumnFilter[]; orderBy?: SortDirection | null };
type Sent = { table: string; columns: SentColumn[]; limit: number; offset: number };

/**
 * A back end over a small table: a page answers `limit` rows (at most `total`),
 * a value list the column's distinct values, a chart one row per x value.
 */
function fakeTable(total = 60) {
  const sent: Sent[] = [];
  const value = (alias: string, i: number): unknown => {
    if (alias === 'Provider Name') return ['Alpha', 'Beta', 'Gamma', null][i % 4];
    if (alias === 'Event ID') return [5, 7][i % 2];
    if (alias === 'RowCount') return 1;
    return `${alias} ${i}`;
  };
  const store = preferenceStore();
  installFakeBridge({
    ...store.handlers,
    get_table_data: ({ options }) => {
      const o = options as Sent;
      sent.push(o);
      const distinct = o.columns.length === 1 ? (o.columns[0].selectAlias === 'Provider Name' ? 4 : 2) : total;
      return Array.from({ length: Math.min(o.limit, distinct) }, (_, i) =>
        Object.fromEntries(o.columns.map((c) => [c.selectAlias, value(c.selectAlias, i)])));
    },
  });
  return { sent, store };
}

function renderDataView(path: string) {
  return renderWithConfig(
    <AskTobikProvider>
      <Routes>
        <Route path="/data/:type" element={<DataViewPage />} />
      </Routes>
    </AskTobikProvider>,
    path,
  );
}

const configAdopted = () =>
  waitFor(() => expect(console.log).toHaveBeenCalledWith('ConfigProvider: Retrieved setting:', expect.anything()));
const captions = () => screen.getAllByRole('button', { expanded: false }).map((b) => b.textContent);
const header = (alias: string) => screen.getByRole('button', { name: new RegExp(`^${alias}( [↑↓])?$`) });
const bodyRows = () => document.querySelectorAll('[class*="body"] > [role="row"]');

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('paging arithmetic', () => {
  const rule = { rowHeight: 28, pageSize: 100, preloadRatio: 0.8 };
  const at = (row: number, visibleRows = 20) => ({ scrollTop: row * 28, clientHeight: visibleRows * 28 + 30, headerHeight: 30 });

  it.each([
    ['the default grid, scrolled by one row', at(1), 25, 25, 100, 125],
    ['the default grid at its top with 20 rows in view', at(0), 25, 25, 100, 125],
    ['a page of 125, far from its end', at(50), 125, 125, 100, null],
    ['a page of 125 at the preload threshold', at(80), 125, 125, 100, 225],
    ['five rows before the end of fewer loaded rows', at(60), 125, 85, 100, 225],
    ['six rows before the end', at(59), 125, 85, 100, null],
    ['no configured limit: one page', at(0, 3), undefined, 100, 100, null],
    ['no rows seen yet', at(0, 3), 25, undefined, 100, 125],
    ['a value list of 25 at its threshold', at(0, 20), 25, 25, 25, 50],
    ['a value list of 25 before it', at(0, 19), 25, 25, 25, null],
  ])('%s', (_case, scroll, configLimit, rowsLength, pageSize, grown) => {
    expect(scrollGrowth(scroll, { ...rule, pageSize, configLimit, rowsLength })).toBe(grown);
  });

  it('never grows before the fifth row, whatever the page', () => {
    expect(scrollGrowth(at(0, 4), { ...rule, configLimit: 2, rowsLength: 100 })).toBeNull();
    expect(scrollGrowth(at(1, 4), { ...rule, configLimit: 2, rowsLength: 100 })).toBe(102);
  });
});

describe('filter popup placement', () => {
  // A 226 px popup of at most 400 px, 2 px from its header cell and the window's edges.
  const popup = { width: 226, fullHeight: 400 };
  it.each([
    ['hangs below a header with room for all of it', { top: 100, bottom: 128, left: 50 }, [800, 600],
      { top: 130, left: 50, maxHeight: 400, maxWidth: 796 }],
    ['stands above, shortened, a header low in an 800 x 600 window', { top: 300, bottom: 328, left: 50 }, [800, 600],
      { bottom: 302, left: 50, maxHeight: 296, maxWidth: 796 }],
    ['hangs below, shortened, when below is the larger room', { top: 200, bottom: 228, left: 50 }, [800, 600],
      { top: 230, left: 50, maxHeight: 368, maxWidth: 796 }],
    ['moves left to end inside a 300 px window', { top: 100, bottom: 128, left: 250 }, [300, 600],
      { top: 130, left: 72, maxHeight: 400, maxWidth: 296 }],
    ['stays inside the left edge for a header scrolled out to the left', { top: 100, bottom: 128, left: -120 }, [300, 600],
      { top: 130, left: 2, maxHeight: 400, maxWidth: 296 }],
    ['is narrowed and kept at the left edge in a window narrower than itself', { top: 100, bottom: 128, left: 40 }, [200, 600],
      { top: 130, left: 2, maxHeight: 400, maxWidth: 196 }],
  ])('%s', (_case, anchor, [width, height], placed) => {
    expect(popupPlacement(anchor, { width, height }, popup, 2)).toEqual(placed);
  });
});

describe('widths and the strip', () => {
  it.each([
    [16, 4], [10, 5], [25, 2], [100, 2],
  ])('at a %i px root font no column is narrower than %i rem', (font, minimum) => {
    expect(minimumColumnRem(font)).toBe(minimum);
    expect(draggedWidth(10, 500, -100_000, font)).toBe(minimum);
  });

  it.each([
    [20, 100, 100, 20], [20, 100, 107, 20], [20, 100, 108, 21], [20, 100, 92, 20], [20, 100, 91, 19], [5, 0, 32, 7],
  ])('from %i rem, a move from x %i to %i gives %i rem', (start, x0, x, width) => {
    expect(draggedWidth(start, x0, x, 16)).toBe(width);
  });

  it.each([
    ['below 10 rem collapses', { startRem: 15.625, startY: 100 }, 100 - 5.7 * 16, { collapsed: true }],
    ['from collapsed, 8.5 rem below the press point expands', { startRem: 1.5, startY: 100 }, 100 + 8.5 * 16,
      { collapsed: false, height: 10 }],
    ['from collapsed, less stays collapsed', { startRem: 1.5, startY: 100 }, 100 + 8.4 * 16, { collapsed: true }],
    ['never beyond 75 % of the window', { startRem: 15.625, startY: 0 }, 5000, { collapsed: false, height: 37.5 }],
  ])('dragging the strip: %s', (_case, start, y, result) => {
    expect(draggedStrip(start, y, 16, 800)).toEqual(result);
  });

  it.each([
    [1000, 3, false, 317], [1000, 3, true, 984], [200, 3, false, 120], [0, 1, false, 120], [10, 2, true, 0],
  ])('a strip %i px wide with %i charts (focused %s) gives each %i px', (width, charts, focused, each) => {
    expect(stripChartWidth(width, charts, focused)).toBe(each);
  });

  it.each([
    [[{ operator: '=', value: 5 }], '5', 0],
    [[{ operator: 'LIKE', value: 'a' }, { operator: '=', value: 'a' }, { operator: '=', value: 'a' }], 'a', 1],
    [[{ operator: '!=', value: 'a' }], 'a', -1],
    [[{ operator: '=', value: null }], null, 0],
    [undefined, 'a', -1],
  ] as [ColumnFilter[] | undefined, unknown, number][])('filters %j tick %j at %i', (filters, value, index) => {
    expect(tickedFilterIndex(filters, value)).toBe(index);
  });

  it.each([[null, '~null~'], [undefined, '~undefined~'], [0, '0'], ['', ''], ['<b>x</b>', '<b>x</b>']])(
    'a cell shows %j as %j', (value, text) => {
      expect(cellText(value)).toBe(text);
    });
});

describe('useInfiniteScroll', () => {
  /** A scroll area 20 rows high, scrolled to a row; answers the limits asked for. */
  function scrollArea(rowsLength: number) {
    const element = document.createElement('div');
    Object.defineProperty(element, 'clientHeight', { value: 20 * 28 });
    const { wrapper } = configWrapper();
    installFakeBridge(preferenceStore().handlers);
    const view = renderHook(({ rows }) => {
      useInfiniteScroll({ scrollElement: element, headerElement: null, tableName: 'SERVICE_INFO', configLimit: 25,
        rowsLength: rows, isLoading: false });
      return useConfig();
    }, { wrapper, initialProps: { rows: rowsLength } });
    const scrollTo = (row: number) => act(() => {
      element.scrollTop = row * 28;
      element.dispatchEvent(new Event('scroll'));
    });
    const limit = () => view.result.current.getTableConfig('SERVICE_INFO')?.limit;
    return { ...view, scrollTo, limit };
  }

  it('grows once, then waits 1.5 s or more rows before growing again; at the end of the data every later scroll grows', async () => {
    const area = scrollArea(25);
    await configAdopted();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const growths = () => vi.mocked(console.log).mock.calls
      .filter(([line]) => line === 'ConfigProvider.persist: Updating setting with new QueryOptions').length;
    area.scrollTo(1);
    expect([growths(), area.limit()]).toEqual([1, 125]);
    area.scrollTo(2);
    expect(growths()).toBe(1);
    // More rows arrived: the guard goes at once.
    area.rerender({ rows: 40 });
    area.scrollTo(40);
    expect(growths()).toBe(2);
    // No more rows come: the next growth waits for the guard's 1.5 s, and asks 100 more again.
    area.scrollTo(41);
    act(() => vi.advanceTimersByTime(1499));
    area.scrollTo(41);
    expect(growths()).toBe(2);
    act(() => vi.advanceTimersByTime(1));
    area.scrollTo(41);
    expect(growths()).toBe(3);
  });
});

describe('the data view', () => {
  it('shows the event table: captions with sort marks, the first page, and its three charts', async () => {
    const { sent } = fakeTable();
    renderDataView('/data/EVENT_LOGS');
    expect(screen.getByRole('navigation', { name: 'Data navigation' })).toBeTruthy();
    expect(screen.getAllByRole('link').map((l) => l.textContent)).toEqual(['Events', 'Drivers', 'Services', 'Startups', 'Tasks']);
    expect(screen.getByRole('link', { name: 'Events' }).className).toContain('folderTabActive');
    expect(captions()).toEqual(['Rowid ', 'Time Created ↓', 'Provider Name ↑', 'Log Name ↑', 'Event Level ↑', 'Event ID ↑',
      'Message ↑', 'RowCount ↓']);
    await waitFor(() => expect(bodyRows()).toHaveLength(25));
    expect(screen.getByText('Events by Event Level')).toBeTruthy();
    expect(screen.getByText('Events by Provider')).toBeTruthy();
    expect(screen.getByText('Events by Log Name')).toBeTruthy();
    // The strip's charts follow the filters; the grid asks its page of 25.
    expect(sent.filter((o) => o.columns.length === 8).map((o) => o.limit)).toContain(25);
    const cells = bodyRows()[3].querySelectorAll('[title]');
    expect([...cells].map((c) => c.textContent).slice(0, 2)).toEqual(['Time Created 3', '~null~']);
  });

  it('shows no grid and asks nothing for a table the configuration lacks', async () => {
    const { sent } = fakeTable();
    renderDataView('/data/PROCESS_INFO');
    expect(screen.getByText('No charts configured for PROCESS_INFO.')).toBeTruthy();
    await act(async () => {});
    expect(screen.queryAllByRole('button', { expanded: false })).toEqual([]);
    expect(sent.filter((o) => o.table === 'PROCESS_INFO')).toEqual([]);
  });

  it('ticks values to filter the grid and the charts, and unticks exactly the filter it added', async () => {
    const { sent, store } = fakeTable();
    renderDataView('/data/EVENT_LOGS');
    await configAdopted();
    fireEvent.click(header('Provider Name'));
    const popup = screen.getByRole('dialog', { name: 'Provider Name filter' });
    await waitFor(() => expect(within(popup).getAllByRole('checkbox').map((c) => c.textContent))
      .toEqual(['Alpha', 'Beta', 'Gamma', 'null']));
    expect(within(popup).getByRole('button', { name: 'CLEAR FILTER' })).toHaveProperty('disabled', true);

    const before = sent.length;
    fireEvent.click(within(popup).getByRole('checkbox', { name: 'Alpha' }));
    fireEvent.click(within(popup).getByRole('checkbox', { name: 'Gamma' }));
    expect(within(popup).getByRole('checkbox', { name: 'Gamma' }).getAttribute('aria-checked')).toBe('true');
    const filtersOf = (o: Sent) => o.columns.find((c) => c.selectAlias === 'Provider Name')?.filters ?? [];
    const twoTicked = [{ operator: '=', value: 'Alpha' }, { operator: '=', value: 'Gamma' }];
    await waitFor(() => {
      const later = sent.slice(before);
      expect(later.some((o) => o.columns.length === 8 && JSON.stringify(filtersOf(o)) === JSON.stringify(twoTicked))).toBe(true);
      expect(later.filter((o) => o.columns.length === 3 && JSON.stringify(filtersOf(o)) === JSON.stringify(twoTicked)))
        .toHaveLength(2);
    });
    await waitFor(() => expect(JSON.parse(store.rows.get('SYS_USER_DATA_CONFIG')!).configs[0].columns[2].filters).toEqual(twoTicked));

    fireEvent.click(within(popup).getByRole('checkbox', { name: 'Alpha' }));
    fireEvent.click(within(popup).getByRole('checkbox', { name: 'null' }));
    await waitFor(() => expect(JSON.parse(store.rows.get('SYS_USER_DATA_CONFIG')!).configs[0].columns[2].filters)
      .toEqual([{ operator: '=', value: 'Gamma' }, { operator: '=', value: null }]));
    fireEvent.click(within(popup).getByRole('button', { name: 'CLEAR FILTER' }));
    await waitFor(() => expect(JSON.parse(store.rows.get('SYS_USER_DATA_CONFIG')!).configs[0].columns[2].filters).toEqual([]));
  });

  it('dims the value list while its first values load, and says when more are coming', async () => {
    const answers: ((rows: unknown[]) => void)[] = [];
    installFakeBridge({
      ...preferenceStore().handlers,
      get_table_data: ({ options }) => ((options as Sent).columns.length === 1 && (options as Sent).columns[0].selectAlias === 'Name'
        ? new Promise((resolve) => answers.push(resolve)) : []),
    });
    renderDataView('/data/SERVICE_INFO');
    await configAdopted();
    fireEvent.keyDown(header('Name'), { key: 'Enter' });
    const popup = within(screen.getByRole('dialog', { name: 'Name filter' }));
    await waitFor(() => expect(answers).toHaveLength(1));
    expect(popup.getByText('Loading...')).toBeTruthy();
    await act(async () => answers[0](Array.from({ length: 25 }, (_, i) => ({ Name: `svc ${i}` }))));
    await waitFor(() => expect(popup.getAllByRole('checkbox')).toHaveLength(25));
    expect(popup.queryByText('Loading...')).toBeNull();
    // Ticking a value refetches the list (its key holds the filters) while the old values stay.
    fireEvent.click(popup.getByRole('checkbox', { name: 'svc 3' }));
    await waitFor(() => expect(popup.getByText('Fetching more values...')).toBeTruthy());
    expect(popup.getAllByRole('checkbox')).toHaveLength(25);
    fireEvent.keyDown(header('Name'), { key: ' ' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('ticks a listed number for a filter stored as text, and the other way round', async () => {
    fakeTable();
    renderDataView('/data/EVENT_LOGS');
    await configAdopted();
    fireEvent.click(header('Event ID'));
    const popup = screen.getByRole('dialog', { name: 'Event ID filter' });
    await waitFor(() => expect(within(popup).getAllByRole('checkbox')).toHaveLength(2));
    fireEvent.click(within(popup).getByRole('checkbox', { name: '5' }));
    expect(within(popup).getByRole('checkbox', { name: '5' }).getAttribute('aria-checked')).toBe('true');
    expect(within(popup).getByRole('checkbox', { name: '7' }).getAttribute('aria-checked')).toBe('false');
  });

  it('sorts ascending, descending and not at all, and moves a column but not past an edge', async () => {
    fakeTable();
    renderDataView('/data/STARTUP_APPS');
    await configAdopted();
    const popupOf = (alias: string) => {
      fireEvent.click(header(alias));
      return within(screen.getByRole('dialog', { name: `${alias} filter` }));
    };
    let popup = popupOf('Name');
    fireEvent.click(popup.getByRole('button', { name: 'DSC' }));
    expect(header('Name').textContent).toBe('Name ↓');
    expect(header('Name').className).toContain('cellButtonSorted');
    fireEvent.click(popup.getByRole('button', { name: 'CLEAR' }));
    expect(header('Name').textContent).toBe('Name ');
    expect(header('Name').className).not.toContain('cellButtonSorted');
    fireEvent.click(popup.getByRole('button', { name: 'ASC' }));
    expect(header('Name').textContent).toBe('Name ↑');
    fireEvent.click(popup.getByRole('button', { name: 'LEFT' }));
    const order = () => [...document.querySelectorAll('[aria-expanded]')].map((b) => b.textContent!.split(' ')[0]);
    expect(order()).toEqual(['Rowid', 'Name', 'User', 'Location', 'Id', 'Command', 'RowCount']);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    const moved = ['Name', 'Rowid', 'User', 'Location', 'Id', 'Command', 'RowCount'];
    popup = popupOf('Name');
    fireEvent.click(popup.getByRole('button', { name: 'LEFT' }));
    expect(order()).toEqual(moved);
    fireEvent.click(popup.getByRole('button', { name: 'LEFT' }));
    expect(order()).toEqual(moved);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('dialog')).toBeNull();
    popup = popupOf('RowCount');
    fireEvent.click(popup.getByRole('button', { name: 'RIGHT' }));
    expect(order()).toEqual(moved);
  });

  it('a width drag follows the pointer in whole rem, stores each move, and stops at the minimum', async () => {
    const { store } = fakeTable();
    renderDataView('/data/TASK_INFO');
    await configAdopted();
    const handle = document.querySelector('[data-resize-handle="Path"]')!;
    const widthOf = () => JSON.parse(store.rows.get('SYS_USER_DATA_CONFIG') ?? '{"configs":[{},{},{},{},{"columns":[{},{},{}]}]}')
      .configs[4].columns[2].remWidth;
    fireEvent.pointerDown(handle, { clientX: 100 });
    expect(screen.getByText('remWidth: 20')).toBeTruthy();
    fireEvent.pointerMove(window, { clientX: 132 });
    expect(screen.getByText('remWidth: 22')).toBeTruthy();
    await waitFor(() => expect(widthOf()).toBe(22));
    fireEvent.pointerMove(window, { clientX: -1000 });
    fireEvent.pointerUp(window);
    await waitFor(() => expect(widthOf()).toBe(4));
    expect((header('Path').parentElement as HTMLElement).style.width).toBe('4rem');
    fireEvent.pointerMove(window, { clientX: 500 });
    expect(widthOf()).toBe(4);
  });

  it('focuses one chart of three, then shows all again; a new table resets the strip', async () => {
    fakeTable();
    const view = renderDataView('/data/TASK_INFO');
    const cards = () => screen.queryAllByRole('button', { name: /Expand this chart|Show all charts/ });
    await waitFor(() => expect(cards()).toHaveLength(3));
    fireEvent.click(cards()[1]);
    expect(cards().map((b) => b.getAttribute('title'))).toEqual(['Show all charts']);
    expect(screen.queryByText('Tasks by State')).toBeNull();
    fireEvent.click(cards()[0]);
    expect(cards()).toHaveLength(3);
    fireEvent.click(cards()[2]);
    expect(cards()).toHaveLength(1);
    fireEvent.click(screen.getByRole('link', { name: 'Drivers' }));
    await waitFor(() => expect(cards()).toHaveLength(3));
    view.unmount();
  });

  it('the ask button of a row asks with the table context and the row as JSON text', async () => {
    fakeTable(3);
    renderDataView('/data/TASK_INFO');
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    fireEvent.click(within(bodyRows()[1] as HTMLElement).getByRole('button', { name: 'Tobik' }));
    const row = JSON.stringify({ Rowid: 'Rowid 1', Name: 'Name 1', Path: 'Path 1', State: 'State 1',
      'Last Run Time': 'Last Run Time 1', 'Next Run Time': 'Next Run Time 1', Enabled: 'Enabled 1',
      Timestamp: 'Timestamp 1', RowCount: 1 });
    expect(console.log).toHaveBeenCalledWith('AskTobik Triggered with Payload:', { data: row, contextKey: 'data_TASK_INFO', bypass: undefined });
    const editor = screen.getByRole('textbox', { name: 'Request text' }) as HTMLTextAreaElement;
    expect(editor.value.endsWith(`\n\n${row}`)).toBe(true);
  });
});
