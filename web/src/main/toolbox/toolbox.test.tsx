import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { renderMain } from '../../testing/renderMain';
import { docsSearchUrl } from './DocsButton';
import { fetchToolboxItems } from './fetchToolboxItems';
import { emptyToolboxMessage, parsePinnedIds, toolboxCards } from './toolboxCards';
import type { ToolEntry } from './toolEntry';

function tool(id: string, category: string, extra: Partial<ToolEntry> = {}): ToolEntry {
  return { id, title: `Tool ${id}`, category, description: `About ${id}`, type_: 'GUI', command: `${id}.exe`, hidden: 0, ...extra };
}

const CATALOGUE = [
  tool('a', 'Applications'),
  tool('b', 'Network', { title: 'Trace a route', command: 'tracert -d 8.8.8.8', type_: 'CMD' }),
  tool('c', 'Network', { hidden: 1 }),
  tool('d', 'Security', { description: 'Firewall rules' }),
  tool('e', 'Applications'),
];

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('toolboxCards', () => {
  it.each([
    ['all', [], '', ['a', 'b', 'd', 'e']],
    [undefined, [], '', ['a', 'b', 'd', 'e']],
    ['all', ['d', 'a'], '', ['d', 'a', 'b', 'e']],
    ['applications', ['e', 'd'], '', ['e', 'a']],
    ['Network', [], '', ['b']],
    ['nowhere', ['a'], '', []],
    ['pinned', ['e', 'c', 'missing', 'a', 'e'], '', ['e', 'a']],
    ['pinned', [], '', []],
    ['all', [], 'TRACERT', ['b']],
    ['all', [], 'firewall', ['d']],
    ['all', [], '   ', ['a', 'b', 'd', 'e']],
    ['all', ['e'], 'tool', ['e', 'a', 'd']],
    ['all', ['c'], 'c.exe', []],
  ])('category %s with pins %j and search %j shows %j', (category, pins, search, ids) => {
    expect(toolboxCards(CATALOGUE, category, pins, search).map((t) => t.id)).toEqual(ids);
  });

  it.each([
    ['', 'No tools in this category.'],
    ['   ', 'No tools found matching "   "'],
    ['zip', 'No tools found matching "zip"'],
  ])('an empty tab with the search %j says %j', (search, text) => {
    expect(emptyToolboxMessage(search)).toBe(text);
  });

  it.each([
    [undefined, []],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['["a","b"]', ['a', 'b']],
    ['[1,"a",null]', ['a']],
  ])('parsePinnedIds(%j) is %j', (value, ids) => {
    expect(parsePinnedIds(value)).toEqual(ids);
  });

  it.each([
    ['a list', [tool('a', 'x')], [tool('a', 'x')]],
    ['a JSON text', JSON.stringify([tool('a', 'x')]), [tool('a', 'x')]],
    ['a text that is not JSON', 'oops', ['oops']],
    ['null', null, []],
    ['one object', { id: 'solo' }, [{ id: 'solo' }]],
  ])('fetchToolboxItems turns %s into a list', async (_case, answer, list) => {
    installFakeBridge({ get_all_toolbox_items: () => answer });
    await expect(fetchToolboxItems()).resolves.toEqual(list);
  });

  it('the docs search looks up the title, the command and "docs"', () => {
    const url = new URL(docsSearchUrl('Open Task Manager', 'taskmgr.exe'));
    expect([url.protocol, url.pathname, url.searchParams.get('q')]).toEqual(['https:', '/search', 'Open Task Manager taskmgr.exe docs']);
    expect(url.search).toBe('?q=Open%20Task%20Manager%20taskmgr.exe%20docs');
  });
});

function renderToolbox(path: string, extra: Parameters<typeof renderMain>[1] = {}, stored: [string, string][] = []) {
  vi.spyOn(console, 'error').mockImplementation(() => {}); // no device: "Auth Error:"
  const store = preferenceStore(stored);
  const bridge = renderMain(path, { ...store.handlers, get_all_toolbox_items: () => CATALOGUE, ...extra });
  return { ...bridge, store };
}

const tabs = () => within(screen.getByRole('navigation', { name: 'Toolbox navigation' })).getAllByRole('link').map((l) => l.textContent);
const cards = () => screen.queryAllByRole('article').map((card) => card.getAttribute('data-tool-id'));

describe('ToolboxPage', () => {
  it('pins in order, shows the Pinned tab while something is pinned, and stores the whole list', async () => {
    const { store } = renderToolbox('/toolbox/all');
    await waitFor(() => expect(cards()).toEqual(['a', 'b', 'd', 'e']));
    expect(tabs()).not.toContain('Pinned');

    fireEvent.click(screen.getByRole('button', { name: 'Pin Tool e' }));
    await waitFor(() => expect(tabs().slice(0, 2)).toEqual(['All', 'Pinned']));
    fireEvent.click(screen.getByRole('button', { name: 'Pin Trace a route' }));
    await waitFor(() => expect(cards()).toEqual(['e', 'b', 'a', 'd']));
    expect(store.rows.get('TOOLBOX_PINNED')).toBe('["e","b"]');
    const pinned = screen.getByRole('button', { name: 'Unpin Tool e' });
    expect([pinned.getAttribute('aria-pressed'), pinned.title]).toEqual(['true', 'Unpin tool']);

    // Unpinning and pinning again moves a tool to the end.
    fireEvent.click(pinned);
    await waitFor(() => expect(store.rows.get('TOOLBOX_PINNED')).toBe('["b"]'));
    fireEvent.click(screen.getByRole('button', { name: 'Pin Tool e' }));
    await waitFor(() => expect(store.rows.get('TOOLBOX_PINNED')).toBe('["b","e"]'));

    fireEvent.click(screen.getByRole('link', { name: 'Pinned' }));
    expect(cards()).toEqual(['b', 'e']);
    fireEvent.click(screen.getByRole('button', { name: 'Unpin Trace a route' }));
    fireEvent.click(screen.getByRole('button', { name: 'Unpin Tool e' }));
    await waitFor(() => expect(tabs()).not.toContain('Pinned'));
    expect(screen.getByText('No tools in this category.')).toBeTruthy();
    expect(store.rows.get('TOOLBOX_PINNED')).toBe('[]');
  });

  it('keeps both of two pins given before the first write came back', async () => {
    const store = preferenceStore();
    const firstWrite = deferred<null>();
    let writes = 0;
    renderToolbox('/toolbox/all', {
      ...store.handlers,
      set_user_preference: async (args) => {
        if (++writes === 1) await firstWrite.promise;
        return store.handlers.set_user_preference(args);
      },
    });
    await waitFor(() => expect(cards()).toHaveLength(4));
    fireEvent.click(screen.getByRole('button', { name: 'Pin Tool a' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pin Tool d' }));
    await act(async () => firstWrite.resolve(null));
    await waitFor(() => expect(store.rows.get('TOOLBOX_PINNED')).toBe('["a","d"]'));
    await waitFor(() => expect(cards()).toEqual(['a', 'd', 'b', 'e']));
  });

  it('reads an unreadable pin list as none and replaces it at the next toggle', async () => {
    const { store } = renderToolbox('/toolbox/all', {}, [['TOOLBOX_PINNED', '{broken']]);
    await waitFor(() => expect(cards()).toEqual(['a', 'b', 'd', 'e']));
    fireEvent.click(screen.getByRole('button', { name: 'Pin Tool d' }));
    await waitFor(() => expect(store.rows.get('TOOLBOX_PINNED')).toBe('["d"]'));
  });

  it('searches by title, description or command; opening or closing the field clears the search', async () => {
    renderToolbox('/toolbox/all');
    await waitFor(() => expect(cards()).toHaveLength(4));
    fireEvent.click(screen.getByRole('button', { name: 'Open toolbox search' }));
    const field = screen.getByRole('searchbox', { name: 'Search toolbox' });
    await waitFor(() => expect(document.activeElement).toBe(field));
    fireEvent.change(field, { target: { value: 'TRACERT' } });
    expect(cards()).toEqual(['b']);
    fireEvent.change(field, { target: { value: 'nothing like it' } });
    expect(screen.getByText('No tools found matching "nothing like it"')).toBeTruthy();

    // Switching tabs keeps the search; closing clears it.
    fireEvent.change(field, { target: { value: 'tool' } });
    fireEvent.click(screen.getByRole('link', { name: 'Applications' }));
    expect(cards()).toEqual(['a', 'e']);
    fireEvent.click(screen.getByRole('button', { name: 'Close toolbox search' }));
    fireEvent.click(screen.getByRole('link', { name: 'All' }));
    expect(cards()).toEqual(['a', 'b', 'd', 'e']);
  });

  it('Run launches the entry\'s own command and kind, then waits five seconds; a failure is logged', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: () => unknown = () => ({ stdout: '', stderr: '', exit_code: 0 });
    const { invoke } = renderToolbox('/toolbox/network', { run_tool_command: () => answer() });
    const run = await screen.findByRole('button', { name: 'Run Trace a route' });
    fireEvent.click(run);
    await waitFor(() => expect(run.textContent).toBe('Launching...'));
    expect((run as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(run);
    const launches = () => invoke.mock.calls.filter(([cmd]) => cmd === 'run_tool_command').map(([, args]) => args);
    expect(launches()).toEqual([{ raw: 'tracert -d 8.8.8.8', toolType: 'CMD' }]);
    await act(async () => vi.advanceTimersByTimeAsync(4900));
    expect(run.textContent).toBe('Launching...');
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(run.textContent).toBe('\u25B6 Run');

    answer = () => {
      throw 'spawn error: program not found';
    };
    fireEvent.click(run);
    await waitFor(() =>
      expect(vi.mocked(console.error)).toHaveBeenCalledWith('[RunCommand] Execution failed:', new Error('spawn error: program not found')),
    );
    expect(run.textContent).toBe('Launching...');
  });

  it('never shows a hidden entry, and a capitalised category still matches', async () => {
    renderToolbox('/toolbox/Network', {}, [['TOOLBOX_PINNED', '["c"]']]);
    await waitFor(() => expect(cards()).toEqual(['b']));
    // The Pinned tab shows once the stored pins have loaded, which may come after the cards.
    fireEvent.click(await screen.findByRole('link', { name: 'Pinned' }));
    expect(cards()).toEqual([]);
    expect(screen.getByText('No tools in this category.')).toBeTruthy();
  });

  it('asks about a tool with its title followed directly by its command, under the toolbox prompt', async () => {
    renderToolbox('/toolbox/network', {}, [['SEARCH_PROMPT_TOOLBOX', 'Explain:']]);
    const card = await screen.findByRole('article', { name: 'Trace a route' });
    fireEvent.click(within(card).getByRole('button', { name: 'Tobik' }));
    const editor = (await screen.findByRole('textbox', { name: 'Request text' })) as HTMLTextAreaElement;
    // The editor follows the prompt once the preferences have loaded.
    await waitFor(() => expect(editor.value).toBe('Explain:\n\nTrace a routetracert -d 8.8.8.8'));
  });
});
