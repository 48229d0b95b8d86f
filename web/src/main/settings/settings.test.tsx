import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SETTING_DEFINITIONS, type SettingDefinition } from '../../shared/settings/settingDefinitions';
import { preferenceStore } from '../../testing/fakeBridge';
import { renderMain } from '../../testing/renderMain';
import { isLongRow, isNarrowRow, showsJsonView } from './settingInput';
import { visibleSections } from './settingsFilter';

const PROMPT_KEYS = Object.keys(SETTING_DEFINITIONS).filter((key) => key.startsWith('SEARCH_PROMPT_'));
const matchingKeys = (search: string) => [...new Set(visibleSections(search).flatMap((s) => s.keys))];

afterEach(() => vi.restoreAllMocks());

describe('settings filter', () => {
  it.each([
    ['', Object.keys(SETTING_DEFINITIONS)],
    ['dark mode', ['THEME']],
    ['  Dark   MODE ', ['THEME']],
    ['theme', ['THEME']],
    ['prompt tobik', PROMPT_KEYS],
    ['json', ['SYS_USER_DATA_CONFIG', 'TOOLBOX_PINNED', 'PREF_SEARCH_ENDPOINT', 'SEARCH_ENDPOINTS']],
    ['retention days purge', ['RETENTION_DAYS']],
    ['nothing like this', []],
  ])('the search %j matches %j', (search, keys) => {
    expect(matchingKeys(search).sort()).toEqual([...keys].sort());
  });

  it('lists each section\'s rows in table order, a key under each of its sections', () => {
    expect(visibleSections('').map((s) => [s.id, s.keys])).toEqual([
      ['appearance', ['THEME', 'DATE_FORMAT', 'ALERT_MINIMUM_LEVEL', 'ALERT_WINDOW_LOCATION', 'ALERT_WINDOW_ON_TOP']],
      ['startup', ['LAUNCH_ON_STARTUP']],
      ['prompts', ['ALWAYS_SHOW_TOBIK_PREVIEW', ...PROMPT_KEYS]],
      ['advanced', ['ALERT_LOOKBACK_MINUTES', 'AUTO_CHECK_UPDATES', 'AUTO_INSTALL_UPDATES', 'RETENTION_DAYS', 'ALWAYS_SHOW_TOBIK_PREVIEW', 'USAGE_STATISTICS']],
      ['devtools', ['PREVIEW_MODE', 'SYS_USER_DATA_CONFIG', 'TOOLBOX_PINNED', 'PREF_SEARCH_ENDPOINT', 'SEARCH_ENDPOINTS']],
    ]);
    expect(visibleSections('preview').map((s) => s.id)).toEqual(['prompts', 'advanced', 'devtools']);
  });
});

describe('the read-only JSON view', () => {
  it.each([
    ['SYS_USER_DATA_CONFIG', '{"configs":[]}', true],
    ['TOOLBOX_PINNED', '[]', true],
    ['SEARCH_ENDPOINTS', '{}', true],
    ['PREF_SEARCH_ENDPOINT', '{}', true],
    ['PREF_SEARCH_ENDPOINT', 'openai', false],
    ['PREF_SEARCH_ENDPOINT', '0', false],
    ['TOOLBOX_PINNED', '{broken', false],
    ['TOOLBOX_PINNED', 'null', false],
    ['SEARCH_PROMPT_TOOLBOX', '42', false],
    ['SEARCH_PROMPT_TOOLBOX', 'true', false],
    ['SEARCH_PROMPT_TOOLBOX', '{"a":1}', false],
    ['SEARCH_PROMPT_TOOLBOX', '', false],
  ])('%s holding %j shows the viewer: %s', (key, value, viewer) => {
    expect(showsJsonView(key, value)).toBe(viewer);
  });

  it.each([
    ['a blob of the short form', { type: 'blob', form: 'short' }, true, false],
    ['text', { type: 'text' }, false, true],
    ['a number', { type: 'number' }, false, true],
    ['a flag', { type: 'boolean' }, false, false],
    ['a long text', { type: 'text', form: 'long' }, true, false],
  ] as [string, Pick<SettingDefinition, 'type' | 'form'>, boolean, boolean][])('%s is long: %s, narrow: %s', (_case, definition, long, narrow) => {
    expect([isLongRow(definition), isNarrowRow(definition)]).toEqual([long, narrow]);
  });
});

// A stored theme tells when the preferences have loaded (see `loaded`).
function renderSettings(path = '/settings/appearance', stored: [string, string][] = [], extra = {}) {
  const store = preferenceStore([['THEME', 'green-dark'], ...stored]);
  const view = renderMain(path, {
    ...store.handlers,
    read_device_id: () => 'device-1',
    send_telemetry: () => null,
    read_entitlements: () => [],
    ...extra,
  });
  return { ...view, store };
}

const row = (key: string, nth = 0) => document.querySelectorAll<HTMLElement>(`[data-setting-key="${key}"]`)[nth];
const loaded = () => waitFor(() => expect(screen.getByRole('combobox', { name: 'Theme' })).toHaveProperty('value', 'green-dark'));

describe('SettingsPage', () => {
  it.each([
    ['a text', 'DATE_FORMAT', (el: HTMLElement) => fireEvent.change(within(el).getByRole('textbox'), { target: { value: 'DD.MM.YYYY' } }), 'DD.MM.YYYY'],
    ['a number', 'RETENTION_DAYS', (el: HTMLElement) => fireEvent.change(within(el).getByRole('spinbutton'), { target: { value: '1.5' } }), '1.5'],
    ['an emptied number', 'RETENTION_DAYS', (el: HTMLElement) => fireEvent.change(within(el).getByRole('spinbutton'), { target: { value: '' } }), '0'],
    ['a flag', 'AUTO_INSTALL_UPDATES', (el: HTMLElement) => fireEvent.click(within(el).getByRole('checkbox')), 'true'],
    ['a choice', 'ALERT_WINDOW_LOCATION', (el: HTMLElement) => fireEvent.change(within(el).getByRole('combobox'), { target: { value: 'top-right' } }), 'top-right'],
    ['a prompt', 'SEARCH_PROMPT_GENERIC', (el: HTMLElement) => fireEvent.change(within(el).getByRole('textbox'), { target: { value: 'Be brief.' } }), 'Be brief.'],
  ])('stores %s at once as text', async (_case, key, change, stored) => {
    const { store } = renderSettings();
    await loaded();
    change(row(key));
    await waitFor(() => expect(store.rows.get(key)).toBe(stored));
  });

  it('stores nothing while a number is half typed ("-"), and the number once it is whole', async () => {
    const { store, invoke } = renderSettings();
    await loaded();
    const box = within(row('RETENTION_DAYS')).getByRole('spinbutton') as HTMLInputElement;
    Object.defineProperty(box, 'validity', { configurable: true, get: () => ({ badInput: box.value === '' }) });
    fireEvent.change(box, { target: { value: '' } }); // what the browser reports for "-"
    fireEvent.change(box, { target: { value: '-5' } });
    await waitFor(() => expect(store.rows.get('RETENTION_DAYS')).toBe('-5'));
    expect(invoke.mock.calls.filter(([c]) => c === 'set_user_preference')).toHaveLength(1);
  });

  it('shows a flag listed twice the same in both places after a change', async () => {
    const { store } = renderSettings('/settings/prompts');
    await loaded();
    const [inPrompts, inAdvanced] = [0, 1].map((n) => within(row('ALWAYS_SHOW_TOBIK_PREVIEW', n)).getByRole('checkbox') as HTMLInputElement);
    expect([inPrompts.checked, inAdvanced.checked]).toEqual([true, true]);
    fireEvent.click(inAdvanced);
    await waitFor(() => expect(inPrompts.checked).toBe(false));
    expect(store.rows.get('ALWAYS_SHOW_TOBIK_PREVIEW')).toBe('false');
    expect(within(row('ALWAYS_SHOW_TOBIK_PREVIEW', 0)).getByText('Disabled')).toBeTruthy();
  });

  it('keeps a prompt typed as digits editable, and counts its characters', async () => {
    const { store } = renderSettings('/settings/prompts');
    await loaded();
    const area = within(row('SEARCH_PROMPT_TOOLBOX')).getByRole('textbox', { name: 'Search Prompt: Toolbox' });
    fireEvent.change(area, { target: { value: '42' } });
    await waitFor(() => expect(store.rows.get('SEARCH_PROMPT_TOOLBOX')).toBe('42'));
    expect(within(row('SEARCH_PROMPT_TOOLBOX')).getByRole('textbox')).toBe(area);
    expect(within(row('SEARCH_PROMPT_TOOLBOX')).getByText('2 chars')).toBeTruthy();
    fireEvent.change(area, { target: { value: '' } });
    await waitFor(() => expect(within(row('SEARCH_PROMPT_TOOLBOX')).getByText('No content')).toBeTruthy());
  });

  it('shows JSON documents read-only, and copies them as stored', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    renderSettings('/settings/devtools', [['TOOLBOX_PINNED', '["toolbox-6"]'], ['PREF_SEARCH_ENDPOINT', 'p1']]);
    await loaded();
    const pinned = row('TOOLBOX_PINNED');
    await waitFor(() => expect(within(pinned).getByText('13 chars (JSON, read-only)')).toBeTruthy());
    expect(within(pinned).queryByRole('textbox')).toBeNull();
    fireEvent.click(within(pinned).getByRole('button', { name: 'Copy JSON' }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('["toolbox-6"]'));
    // A bare provider id is no document: it stays editable.
    expect(within(row('PREF_SEARCH_ENDPOINT')).getByRole('textbox')).toBeTruthy();
  });

  it('keeps what was typed when the save fails, while the stored value stays', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store } = renderSettings('/settings/appearance', [], {
      set_user_preference: () => {
        throw 'Database error: disk full';
      },
    });
    await loaded();
    const box = within(row('DATE_FORMAT')).getByRole('textbox') as HTMLInputElement;
    fireEvent.change(box, { target: { value: 'MM/DD' } });
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('putSetting error', 'Database error: disk full'));
    expect(box.value).toBe('MM/DD');
    expect(store.rows.has('DATE_FORMAT')).toBe(false);
  });

  it('filters through "q" in the address, says when nothing matches, and always lists the five sections', async () => {
    renderSettings('/settings/appearance');
    await loaded();
    const search = screen.getByRole('searchbox', { name: 'Search settings' });
    fireEvent.change(search, { target: { value: 'dark mode ' } });
    expect(window.location.search).toBe('?q=dark+mode');
    expect(document.querySelectorAll('[data-setting-key]')).toHaveLength(1);
    expect((search as HTMLInputElement).value).toBe('dark mode ');
    fireEvent.change(search, { target: { value: 'zebra' } });
    expect(screen.getByText('No settings found matching "zebra"')).toBeTruthy();
    expect(document.querySelectorAll('section')).toHaveLength(0);
    expect(screen.getAllByRole('button').filter((b) => b.tagName === 'LI').map((b) => b.textContent)).toEqual([
      'Appearance',
      'Startup',
      'Prompts',
      'Advanced',
      'Devtools',
    ]);
    // Going back in history brings the earlier "q" into the box.
    await act(async () => {
      window.history.back();
      await new Promise((settled) => setTimeout(settled, 50));
    });
    expect((search as HTMLInputElement).value).toBe('dark mode');
    fireEvent.change(search, { target: { value: '   ' } });
    expect(window.location.search).toBe('');
  });

  it('marks the chosen section active and keeps the address when the sidebar is used', async () => {
    renderSettings('/settings/appearance');
    await loaded();
    const item = (name: string) => screen.getByRole('button', { name });
    await waitFor(() => expect(item('Appearance').getAttribute('aria-current')).toBe('true'));
    fireEvent.keyDown(item('Devtools'), { key: 'Enter' });
    expect(item('Devtools').getAttribute('aria-current')).toBe('true');
    expect(item('Appearance').getAttribute('aria-current')).toBeNull();
    expect(window.location.pathname).toBe('/settings/appearance');
  });
});
