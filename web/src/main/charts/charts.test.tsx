import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChartSpec } from '../../shared/userData/userDataTypes';
import { ChartCard } from './ChartCard';
import { pieSlices } from './PieChartView';
import { getLooseValue, normalizeKey, shapeChartRows } from './shapeChartRows';

const chart = (over: Partial<ChartSpec> = {}): ChartSpec => ({
  chartKey: 'events_by_level', title: 'Events by Event Level', chartType: 'bar', xColumn: 'Event Level',
  yColumn: 'rowcount', legendColumn: null, limit: 25, offset: 0, ...over,
});

afterEach(() => vi.restoreAllMocks());

describe('row shaping', () => {
  it.each([
    ['Pnp Class', 'pnpclass'], ['pnp_class', 'pnpclass'], [' Event \t_ Level_', 'eventlevel'], [null, ''], [undefined, ''],
  ])('normalizeKey(%j) is %j', (name, key) => {
    expect(normalizeKey(name)).toBe(key);
  });

  it.each([
    ['the exact property, even when null', { 'Event Level': null, eventlevel: 'x' }, 'Event Level', null],
    ['the first key in row order that normalises alike', { EventLevel: 1, event_level: 2 }, 'Event Level', 1],
    ['no value', { Other: 1 }, 'Event Level', undefined],
    ['no row', undefined, 'Event Level', undefined],
  ])('getLooseValue finds %s', (_case, row, name, value) => {
    expect(getLooseValue(row as Record<string, unknown> | undefined, name)).toBe(value);
  });

  it.each<[string, Record<string, unknown>, Partial<ChartSpec>, Record<string, unknown>]>([
    ['an event chart', { 'Event Level': 'Error', RowCount: 42 }, {}, { 'Event Level': 'Error', rowcount: 42 }],
    ['an x column named by its key', { 'Pnp Class': 'Net', RowCount: 3 }, { xColumn: 'pnp_class' },
      { pnp_class: 'Net', rowcount: 3 }],
    ['y from the first key other than x, as a number', { Category: 'a', Total: '1,234' },
      { xColumn: 'Category', yColumn: 'count' }, { Category: 'a', count: 1234 }],
    ['y from a fallback name', { Category: 'a', Extra: 9, value: '-3.5' }, { xColumn: 'Category', yColumn: 'n' },
      { Category: 'a', n: -3.5 }],
    ['a null y, which ends the search', { x: 'a', rowcount: null, value: 5 }, { xColumn: 'x' }, { x: 'a', rowcount: null }],
    ['y text with blanks around', { x: 'a', rowcount: ' 12 ' }, { xColumn: 'x' }, { x: 'a', rowcount: 12 }],
    ['y text that is no plain number', { x: 'a', rowcount: '12.5.1' }, { xColumn: 'x' }, { x: 'a', rowcount: '12.5.1' }],
    ['an exponent', { x: 'a', rowcount: '1e3' }, { xColumn: 'x' }, { x: 'a', rowcount: '1e3' }],
    ['a trailing point', { x: 'a', rowcount: '12.' }, { xColumn: 'x' }, { x: 'a', rowcount: '12.' }],
    ['a row with only the x column', { x: 'a' }, { xColumn: 'x' }, { x: 'a', rowcount: undefined }],
    ['a legend column', { x: 'a', RowCount: 1, 'Log Name': 'System' }, { xColumn: 'x', legendColumn: 'log_name' },
      { x: 'a', rowcount: 1, log_name: 'System' }],
  ])('shapes %s', (_case, row, over, shaped) => {
    expect(shapeChartRows([row], chart(over))).toEqual([shaped]);
  });

  it('pie slices take numbers, or 0 for what is none', () => {
    const rows = [{ state: 3, n: 5 }, { state: null, State: 'Ready', n: '7' }, { state: 1, n: 'many' }];
    expect(pieSlices(rows, 'state', 'n')).toEqual([
      { name: 3, value: 5 }, { name: 'Ready', value: 7 }, { name: 1, value: 0 },
    ]);
  });
});

describe('ChartCard', () => {
  /** jsdom lays nothing out: give every element the size a laid-out card area would have. */
  const laidOut = (width: number, height: number) => {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(width);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(height);
  };

  it.each([
    ['loading', undefined, true, ['Loading data…'], ['No data']],
    ['without rows', [], false, ['No data'], ['Loading data…']],
    ['with rows of an unknown type', [{ x: 1 }], false, ['Unsupported chart type: scatter'], ['No data']],
    ['with rows of a type named like an object member', [{ x: 1 }], false, ['Unsupported chart type: constructor'], [],
      'constructor'],
  ])('%s', (_case, data, isLoading, shown, absent, type = 'scatter') => {
    laidOut(300, 200);
    render(<ChartCard chart={chart({ chartType: type as ChartSpec['chartType'] })} data={data} isLoading={isLoading} />);
    expect(screen.getByText('Events by Event Level').tagName).toBe('STRONG');
    for (const text of shown) expect(screen.getByText(text)).toBeTruthy();
    for (const text of absent) expect(screen.queryByText(text)).toBeNull();
  });

  it('shows no empty state before its area has a size', () => {
    laidOut(0, 200);
    const { container } = render(<ChartCard chart={chart()} data={[]} />);
    expect(container.textContent).toBe('Events by Event Level');
  });

  it('draws nothing at all, not even its box, while hidden', () => {
    laidOut(300, 200);
    const { container } = render(<ChartCard chart={chart()} data={[]} style={{ display: 'none' }} onFocus={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('has a focus button only with a focus action, labelled by the focus state', () => {
    laidOut(300, 200);
    const onFocus = vi.fn();
    const { rerender } = render(<ChartCard chart={chart()} data={[]} />);
    expect(screen.queryByRole('button')).toBeNull();
    rerender(<ChartCard chart={chart()} data={[]} onFocus={onFocus} />);
    screen.getByRole('button', { name: 'Expand this chart' }).click();
    expect(onFocus).toHaveBeenCalledTimes(1);
    rerender(<ChartCard chart={chart()} data={[]} onFocus={onFocus} isFocused />);
    expect(screen.getByRole('button').getAttribute('title')).toBe('Show all charts');
  });
});

describe('drawing many charts', () => {
  it('draws one chart per frame, and a chart with new rows keeps its drawing until its next turn', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const nextFrame = () => act(async () => frames.splice(0).forEach((callback) => callback(performance.now())));
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(300);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(200);
    const cards = (rows: Record<string, unknown>[]) => ['a', 'b', 'c'].map((key) => (
      <ChartCard key={key} chart={chart({ chartKey: key, title: key })} data={rows} />));
    const drawn = () => document.querySelectorAll('.recharts-responsive-container').length;

    const { rerender } = render(<>{cards([{ 'Event Level': 'Error', RowCount: 1 }])}</>);
    expect(screen.queryByText('No data')).toBeNull();
    const counts = [drawn()];
    for (let i = 0; i < 3; i++) {
      await nextFrame();
      counts.push(drawn());
    }
    expect(counts).toEqual([0, 1, 2, 3]);
    rerender(<>{cards([{ 'Event Level': 'Warning', RowCount: 2 }])}</>);
    await act(async () => {});
    expect(drawn()).toBe(3);
  });
});
