import { QueryClient, QueryClientProvider, focusManager } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AskTobikProvider } from '../shared/ask';
import { queryClient as windowQueryClient } from '../shared/queryClient';
import { SETTING_DEFINITIONS } from '../shared/settings/settingDefinitions';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { deferred, installFakeBridge, preferenceStore } from '../testing/fakeBridge';
import { AlertCard } from './AlertCard';
import { AlertDataProvider } from './AlertDataProvider';
import { AlertList } from './AlertList';
import type { AlertRow } from './alertRow';

function row(overrides: Partial<AlertRow> = {}): AlertRow {
  return {
    duplicates: '3',
    earliest_time: '2026-12-17T09:00:01',
    event_id: '7001',
    latest_time: '2026-12-17T09:00:05',
    level_display_name: 'Error',
    log_name: 'System',
    message: 'Service stopped|Spooler',
    ...overrides,
  };
}

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  act(() => {
    document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
  });
}

/** The alert window's tree under its providers, as AlertRoot mounts it. */
function AlertProviders({ children }: { children: ReactNode }) {
  const client = new QueryClient({ defaultOptions: windowQueryClient.getDefaultOptions() });
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider>
        <AskTobikProvider>{children}</AskTobikProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}

function renderAlertWindow() {
  return render(
    <AlertDataProvider>
      <AlertList />
    </AlertDataProvider>,
    { wrapper: AlertProviders },
  );
}

// The alert window on fake timers, with every get_alert_data call held until
// the test answers it: answerHeldCall answers the running one and holds the next.
function renderWithHeldAlertCalls() {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let pending = deferred<AlertRow[]>();
  const { invoke } = installFakeBridge({
    ...preferenceStore().handlers,
    get_alert_data: () => pending.promise,
    'plugin:event|listen': () => 1,
  });
  renderAlertWindow();
  return {
    calls: () => invoke.mock.calls.filter(([cmd]) => cmd === 'get_alert_data').length,
    answerHeldCall: async (rows: AlertRow[]) => {
      const held = pending;
      pending = deferred<AlertRow[]>();
      await act(async () => held.resolve(rows));
    },
  };
}

function renderCard(data: AlertRow) {
  installFakeBridge(preferenceStore().handlers);
  return render(<AlertCard data={data} />, { wrapper: AlertProviders });
}

const header = (card: HTMLElement) => card.querySelector('[class*="headerRow"]')!.textContent;
const message = (card: HTMLElement) => card.querySelector('[class*="message"]')!;

afterEach(() => {
  setVisibility('visible');
  focusManager.setFocused(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('AlertCard', () => {
  it.each([
    ['Critical', 'critical', 'CRITICAL'],
    ['Error', 'error', 'ERROR'],
    ['WARNING', 'warning', 'WARNING'],
    ['', 'information', 'INFORMATION'],
    ['Verbose', null, 'VERBOSE'],
  ])('level %j is styled as %s and shown as %s', (level, styleClass, shown) => {
    renderCard(row({ level_display_name: level }));
    const card = screen.getByRole('article');
    expect(header(card)).toBe(`${shown}7001(x3)`);
    const classes = [...card.classList].filter((c) => c !== 'card');
    expect(classes).toEqual(styleClass ? [styleClass] : []);
  });

  it.each([
    ['Service stopped|Spooler|ignored', 'Service stopped', 'Service stopped - Spooler'],
    ['No pipe at all', 'No pipe at all', 'No pipe at all '],
    ['Headline only|', 'Headline only', 'Headline only '],
    ['|detail', '', ' - detail'],
    [' a | b ', ' a ', ' a  -  b '],
  ])('message %j shows %j in bold', (text, bold, whole) => {
    renderCard(row({ message: text }));
    const shown = message(screen.getByRole('article'));
    expect(shown.querySelector('strong')!.textContent).toBe(bold);
    expect(shown.textContent).toBe(whole);
  });

  it('shows no repetition mark for an empty count, and "System" for an empty log name', () => {
    renderCard(row({ duplicates: '', log_name: '' }));
    const card = screen.getByRole('article');
    expect(header(card)).toBe('ERROR7001');
    expect(within(card).getByText('Log:').nextSibling!.textContent).toBe('System');
  });
});

describe('AlertList', () => {
  it('scans, then shows the placeholder for an empty answer, then the groups in the order received', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, now: new Date(2026, 11, 17, 10, 30, 0) });
    let answer: AlertRow[] = [];
    const first = deferred<AlertRow[]>();
    let calls = 0;
    installFakeBridge({
      ...preferenceStore().handlers,
      get_alert_data: () => (++calls === 1 ? first.promise : answer),
      'plugin:event|listen': () => 1,
    });
    renderAlertWindow();
    expect(document.body.textContent).toBe('Scanning System Alerts...');

    await act(async () => {
      first.resolve([]);
      await vi.advanceTimersByTimeAsync(10);
    });
    const placeholder = screen.getByRole('article');
    expect(header(placeholder)).toBe('INFORMATION420(x0)');
    expect(placeholder.textContent).toContain(new Date(2026, 11, 17, 10, 30, 0).toLocaleString());
    expect(within(placeholder).getByText('Log:').nextSibling!.textContent).toBe('System');
    expect(message(placeholder).textContent).toBe('System Status - There are no alerts.');

    answer = [row({ event_id: '2' }), row({ event_id: '1', level_display_name: 'Warning' })];
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getAllByRole('article').map(header)).toEqual(['ERROR2(x3)', 'WARNING1(x3)']);
  });

  it('keeps one call in flight, makes none while hidden and one at once when visible again', async () => {
    const { calls, answerHeldCall } = renderWithHeldAlertCalls();
    await act(async () => vi.advanceTimersByTimeAsync(3500));
    expect(calls()).toBe(1); // a slow call is not joined by the ticks that fall while it runs

    await answerHeldCall([row()]);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(calls()).toBe(2);
    await answerHeldCall([row()]);

    setVisibility('hidden');
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(calls()).toBe(2);
    setVisibility('visible');
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(calls()).toBe(3);
  });

  it('fetches at once on "database-changed", without joining a running call, and not while hidden', async () => {
    const { calls, answerHeldCall } = renderWithHeldAlertCalls();
    await waitFor(() => expect(window.__KESTRUNE__!.transformCallback).toHaveBeenCalled());
    const [[databaseChanged]] = vi.mocked(window.__KESTRUNE__!.transformCallback).mock.calls;
    await answerHeldCall([row()]);
    await act(async () => databaseChanged(null)); // idle: one call at once
    expect(calls()).toBe(2);
    await act(async () => databaseChanged(null)); // that call still runs
    expect(calls()).toBe(2);
    await answerHeldCall([row()]);
    await screen.findByText('ERROR');
    setVisibility('hidden');
    await act(async () => databaseChanged(null));
    expect(calls()).toBe(2);
    setVisibility('visible');
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(calls()).toBe(3);
  });

  it('shows the placeholder after a failed call, with one console line, and the list again after the next answer', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = false;
    installFakeBridge({
      ...preferenceStore().handlers,
      get_alert_data: () => {
        if (fail) throw 'Query failed: Failed to get connection from pool: timed out';
        return [row()];
      },
      'plugin:event|listen': () => 1,
    });
    renderAlertWindow();
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(header(screen.getByRole('article'))).toBe('ERROR7001(x3)');
    fail = true;
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(header(screen.getByRole('article'))).toBe('INFORMATION420(x0)');
    expect(log.mock.calls).toEqual([
      ['[IPC:Error] fetchAllAlerts failed:', 'Query failed: Failed to get connection from pool: timed out'],
    ]);
    fail = false;
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(header(screen.getByRole('article'))).toBe('ERROR7001(x3)');
  });

  it('the ask button sends the card\'s row at once, without the dialog', async () => {
    const endpoints = { p1: { name: 'Probe', status: 'ok', urlTemplate: 'https://ask.example/search?q={query}' } };
    const { invoke } = installFakeBridge({
      ...preferenceStore([['SEARCH_ENDPOINTS', JSON.stringify(endpoints)]]).handlers,
      get_alert_data: () => [row()],
      'plugin:event|listen': () => 1,
      'plugin:opener|open_url': () => null,
    });
    renderAlertWindow();
    await screen.findByText('ERROR');
    await waitFor(() => expect(invoke.mock.calls.map(([c]) => c)).toContain('get_all_user_preferences'));
    await act(async () => new Promise((settled) => setTimeout(settled, 50)));
    fireEvent.click(screen.getByRole('button', { name: 'Tobik' }));
    await waitFor(() => expect(invoke.mock.calls.map(([c]) => c)).toContain('plugin:opener|open_url'));
    const [, { url }] = invoke.mock.calls.find(([c]) => c === 'plugin:opener|open_url') as [string, { url: string }];
    expect(new URL(url).searchParams.get('q')).toBe(
      `${SETTING_DEFINITIONS.SEARCH_PROMPT_ALERT_PAGE.default}\n\n` +
        'duplicates: 3\nearliest_time: 2026-12-17T09:00:01\nevent_id: 7001\nlatest_time: 2026-12-17T09:00:05\n' +
        'level_display_name: Error\nlog_name: System\nmessage: Service stopped|Spooler',
    );
    expect(screen.queryByText('Your AI Request')).toBeNull();
  });
});
