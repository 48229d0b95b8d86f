import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, openUrl } from './bridge';
import { invokeList } from './invokeList';

function installBridge() {
  const b = {
    invoke: vi.fn(async (cmd: string) => (cmd === 'plugin:event|listen' ? 7 : null)),
    transformCallback: vi.fn(() => 42),
    unregisterListener: vi.fn(),
  };
  window.__KESTRUNE__ = b;
  return b;
}

afterEach(() => {
  delete window.__KESTRUNE__;
});

describe('bridge wrappers', () => {
  it('passes an empty argument object by default and hands back a rejection text unchanged', async () => {
    const b = installBridge();
    b.invoke.mockRejectedValueOnce('invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key');
    await expect(invoke('set_user_preference')).rejects.toBe(
      'invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key',
    );
    expect(b.invoke).toHaveBeenCalledWith('set_user_preference', {});
  });

  it('listen registers the handler and its unlisten removes it page-side before calling the shell', async () => {
    const b = installBridge();
    const handler = () => {};
    const stop = await listen('database-changed', handler);
    expect(b.transformCallback).toHaveBeenCalledWith(handler, false);
    expect(b.invoke).toHaveBeenCalledWith('plugin:event|listen', {
      event: 'database-changed',
      target: { kind: 'Any' },
      handler: 42,
    });
    await stop();
    expect(b.unregisterListener).toHaveBeenCalledWith('database-changed', 7);
    expect(b.invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', { event: 'database-changed', eventId: 7 });
    expect(b.unregisterListener.mock.invocationCallOrder[0]).toBeLessThan(b.invoke.mock.invocationCallOrder[1]);
  });

  it('openUrl goes to the opener plugin', async () => {
    const b = installBridge();
    await openUrl('https://example.org/');
    expect(b.invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://example.org/' });
  });
});

describe('invokeList', () => {
  it.each([
    ['a list', async () => [{ a: 1 }], [{ a: 1 }], false],
    ['null', async () => null, [], false],
    ['a rejection', async () => Promise.reject('Query failed: no such table'), [], true],
  ])('turns %s into a list', async (_case, answer, expected, logged) => {
    window.__KESTRUNE__ = { invoke: vi.fn(answer), transformCallback: vi.fn(), unregisterListener: vi.fn() };
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(invokeList('get_table_data', { options: {} }, 'TableFetch')).resolves.toEqual(expected);
    if (logged) expect(log).toHaveBeenCalledWith('[IPC:Error] TableFetch failed:', 'Query failed: no such table');
    else expect(log).not.toHaveBeenCalled();
    log.mockRestore();
  });
});
