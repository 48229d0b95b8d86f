import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge, preferenceStore } from '../../testing/fakeBridge';
import { SettingsProvider, useSettings } from '../settings/SettingsProvider';
import { AskTobikButton, AskTobikProvider, useAskTobik, type AskTobikRequest } from '.';

const ENDPOINTS = JSON.stringify({
  alpha: { name: 'Alpha', status: 'active', urlTemplate: 'https://alpha.test/?q={query}' },
  beta: { name: 'Beta', status: 'active', urlTemplate: 'https://beta.test/ask/{query}' },
});

/** Marks the moment the preferences, which hold the providers and prompts, have loaded. */
function LoadedMark() {
  return useSettings().loaded ? <i data-testid="preferences-loaded" /> : null;
}

/** The window's providers over a preference store and an opener the test answers. */
function renderAsk(stored: [string, string][], request: AskTobikRequest, opener = (_url: string): unknown => null) {
  const store = preferenceStore([['SEARCH_ENDPOINTS', ENDPOINTS], ...stored]);
  const opened: string[] = [];
  const bridge = installFakeBridge({
    ...store.handlers,
    'plugin:opener|open_url': ({ url }) => {
      opened.push(url as string);
      return opener(url as string);
    },
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const view = render(
    <QueryClientProvider client={client}>
      <SettingsProvider>
        <AskTobikProvider>
          <LoadedMark />
          <AskTobikButton {...request} />
        </AskTobikProvider>
      </SettingsProvider>
    </QueryClientProvider>,
  );
  return { store, opened, bridge, view };
}

const askButton = () => screen.getByRole('button', { name: 'Tobik' });
const editor = () => screen.getByRole('textbox', { name: 'Request text' }) as HTMLTextAreaElement;
const sendButton = () => screen.getByRole('button', { name: /^Send(ing)? to/ });

const preferencesLoaded = () => screen.findByTestId('preferences-loaded');

/** Clicks the ask button once the preferences are in. */
async function ask() {
  await preferencesLoaded();
  vi.setSystemTime(Date.now() + 1000);
  fireEvent.click(askButton());
}

const PROMPT = 'Interpret this row:';
const ROW = '{"Rowid":1,"Message":"<b>bold</b> & more"}';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the dialog', () => {
  it('shows the request text to edit, and sends it to the chosen provider with Ctrl+Enter', async () => {
    const { store, opened } = renderAsk([['SEARCH_PROMPT_DATA_EVENT_LOGS', PROMPT]], { data: ROW, contextKey: 'data_EVENT_LOGS' });
    await ask();
    expect(console.log).toHaveBeenCalledWith('AskTobik Triggered with Payload:', { data: ROW, contextKey: 'data_EVENT_LOGS', bypass: undefined });
    expect(screen.getByRole('dialog', { name: 'Your AI Request' })).toBeTruthy();
    expect(editor().value).toBe(`${PROMPT}\n\n${ROW}`);
    expect(document.activeElement).toBe(editor());
    expect(sendButton().textContent).toBe('Send to Alpha');

    fireEvent.change(editor(), { target: { value: 'edited text' } });
    expect(screen.getByText('11 / 2048 chars (1%)')).toBeTruthy();
    fireEvent.keyDown(editor(), { key: 'Enter' });
    expect(opened).toEqual([]);
    await act(async () => fireEvent.keyDown(editor(), { key: 'Enter', ctrlKey: true }));
    expect(opened).toEqual(['https://alpha.test/?q=edited%20text']);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(store.rows.get('ALWAYS_SHOW_TOBIK_PREVIEW')).toBe('true'));
  });

  it('renders outside text as text: the row, the prompt and the provider name', async () => {
    const hostile = JSON.stringify({ x: { name: '<img src=x onerror="window.hit=1">', urlTemplate: 'https://x.test/{query}' } });
    renderAsk([['SEARCH_ENDPOINTS', hostile], ['SEARCH_PROMPT_TOOLBOX', '<script>1</script>']],
      { data: ROW, contextKey: 'TOOLBOX' });
    await ask();
    expect(editor().value).toBe(`<script>1</script>\n\n${ROW}`);
    expect(sendButton().textContent).toBe('Send to <img src=x onerror="window.hit=1">');
    expect(document.querySelector('img:not([alt="Tobik"]), script, b')).toBeNull();
  });

  it('falls back to a plain prompt, with a warning, when the context has none', async () => {
    renderAsk([['SEARCH_PROMPT_DATA_TASK_INFO', '']], { data: { a: 1, b: 2 }, contextKey: 'data_TASK_INFO' });
    await ask();
    expect(editor().value).toBe('Analyze this data:\n\na: 1\nb: 2');
    expect(console.warn).toHaveBeenCalledWith('AskTobik: No prompt found for SEARCH_PROMPT_DATA_TASK_INFO. Check your settings.');
  });

  it.each([
    ['exactly the limit is allowed', 2048, false],
    ['one more is not', 2049, true],
  ])('%s', async (_case, count, refused) => {
    const { opened } = renderAsk([], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    fireEvent.change(editor(), { target: { value: 'a'.repeat(count) } });
    expect(editor().className.includes('editorError')).toBe(refused);
    expect((sendButton() as HTMLButtonElement).disabled).toBe(refused);
    await act(async () => fireEvent.keyDown(editor(), { key: 'Enter', metaKey: true }));
    expect(opened).toHaveLength(refused ? 0 : 1);
  });

  it('sends nothing for blanks, and Cancel closes without storing anything', async () => {
    const { opened, bridge } = renderAsk([['ALWAYS_SHOW_TOBIK_PREVIEW', 'false']], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    expect((screen.getByRole('checkbox', { name: 'Show preview every time' }) as HTMLInputElement).checked).toBe(false);
    fireEvent.change(editor(), { target: { value: ' \n\n ' } });
    await act(async () => fireEvent.click(sendButton()));
    expect(opened).toEqual([]);
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'set_user_preference')).toEqual([]);
  });

  it('a failed open releases the latch: the dialog stays and the user can send again', async () => {
    let fail = true;
    const { opened } = renderAsk([], { data: 'x', contextKey: 'TOOLBOX' }, () => {
      if (fail) throw 'Not allowed to open url';
      return null;
    });
    await ask();
    await act(async () => fireEvent.click(sendButton()));
    expect(opened).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith('AskTobik: could not open the provider:', 'Not allowed to open url');
    expect(sendButton().textContent).toBe('Send to Alpha');
    // The user is told, in the dialog, in a short line of its own.
    expect(screen.getByRole('alert').textContent).toBe('Could not open Alpha.');
    fail = false;
    await act(async () => fireEvent.click(sendButton()));
    expect(opened).toHaveLength(2);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a template that does not give an https address opens nothing and keeps the dialog', async () => {
    const plain = JSON.stringify({ p: { name: 'Plain', urlTemplate: 'http://plain.test/?q={query}' } });
    const { opened } = renderAsk([['SEARCH_ENDPOINTS', plain]], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    await act(async () => fireEvent.click(sendButton()));
    expect(opened).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('AskTobik: could not open the provider:', 'not an https address: http://plain.test/?q=' +
      encodeURIComponent(editor().value));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('sends at most once while an open is under way, and shows it', async () => {
    const answer = deferred<null>();
    const { opened } = renderAsk([], { data: 'x', contextKey: 'TOOLBOX' }, () => answer.promise);
    await ask();
    await act(async () => fireEvent.click(sendButton()));
    expect(sendButton().textContent).toBe('Sending to Alpha...');
    await act(async () => fireEvent.keyDown(editor(), { key: 'Enter', ctrlKey: true }));
    expect(opened).toHaveLength(1);
    await act(async () => answer.resolve(null));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('without providers sends nowhere but still closes and stores the checkbox', async () => {
    const { store, opened } = renderAsk([['SEARCH_ENDPOINTS', '{}']], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    expect(sendButton().textContent).toBe('Send to ');
    fireEvent.click(screen.getByRole('checkbox'));
    await act(async () => fireEvent.click(sendButton()));
    expect(opened).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(store.rows.get('ALWAYS_SHOW_TOBIK_PREVIEW')).toBe('false'));
  });
});

describe('the provider menu', () => {
  it('opens at the pointer, marks the chosen provider, and a choice shows once it is stored', async () => {
    const { store } = renderAsk([['PREF_SEARCH_ENDPOINT', '{}']], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    fireEvent.contextMenu(sendButton(), { clientX: 40, clientY: 60 });
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe('40px');
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Alpha ✓', 'Beta']);
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Beta' })));
    expect(screen.queryByRole('menu')).toBeNull();
    await waitFor(() => expect(sendButton().textContent).toBe('Send to Beta'));
    expect(store.rows.get('PREF_SEARCH_ENDPOINT')).toBe('beta');

    fireEvent.click(screen.getByRole('button', { name: 'Beta' }), { clientX: 5, clientY: 5, detail: 1 });
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Alpha', 'Beta ✓']);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a right-click on the ask button opens it without a request', async () => {
    renderAsk([], { data: 'x', contextKey: 'TOOLBOX' });
    await preferencesLoaded();
    fireEvent.contextMenu(askButton(), { clientX: 1, clientY: 2 });
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the ask button and direct sends', () => {
  it('drops a click 50 ms or less after an accepted one', async () => {
    renderAsk([], { data: 'x', contextKey: 'TOOLBOX' });
    await ask();
    const first = Date.now();
    const accepted = () => vi.mocked(console.log).mock.calls.filter(([line]) => line === 'AskTobik Triggered with Payload:').length;
    for (const [offset, count] of [[50, 1], [51, 2], [101, 2], [102, 3]]) {
      vi.setSystemTime(first + offset);
      fireEvent.click(askButton());
      expect(accepted(), `a click ${offset} ms after the first`).toBe(count);
    }
  });

  it('a direct send opens at once, without a dialog, and leaves the preview preference alone', async () => {
    const { opened, bridge } = renderAsk([['SEARCH_PROMPT_ALERT_PAGE', 'Alert:']],
      { data: { event_id: '7', message: 'm' }, contextKey: 'ALERT_PAGE', bypass: true });
    await ask();
    await waitFor(() => expect(opened).toEqual(['https://alpha.test/?q=Alert%3A%0A%0Aevent_id%3A%207%0Amessage%3A%20m']));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {});
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'set_user_preference')).toEqual([]);
  });

  it('a failed direct send ends its request, and the next one still goes out', async () => {
    let fail = true;
    const { opened } = renderAsk([], { data: 'row', contextKey: 'ALERT_PAGE', bypass: true }, () => {
      if (fail) throw 'opener failed';
      return null;
    });
    await ask();
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(console.error).toHaveBeenCalledWith('AskTobik: could not open the provider:', 'opener failed');
    // No dialog to speak in: the button that asked shows it.
    await waitFor(() => expect(askButton().title).toBe('Could not open Alpha'));
    expect(askButton().dataset.failed).toBe('true');
    fail = false;
    vi.setSystemTime(Date.now() + 1000);
    fireEvent.click(askButton());
    await waitFor(() => expect(opened).toHaveLength(2));
    expect(askButton().title).toBe('');
    expect(askButton().dataset.failed).toBeUndefined();
  });

  it('useAskTobik outside its provider says where it belongs', () => {
    expect(() => renderHook(() => useAskTobik())).toThrow('useAskTobik must be used within AskTobikProvider');
  });
});
