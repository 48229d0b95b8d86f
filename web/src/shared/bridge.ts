// Page-side wrappers over the bridge object that the shell injects at document start.

export type InvokeArgs = Record<string, unknown>;

export interface KestruneBridge {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __KESTRUNE__?: KestruneBridge;
  }
}

function bridge(): KestruneBridge {
  const b = window.__KESTRUNE__;
  if (!b) throw 'Bridge not available';
  return b;
}

/** Calls a back-end command; rejects with the back end's error value (a plain string for app commands). */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function transformCallback(callback: (payload: unknown) => void, once = false): number {
  return bridge().transformCallback(callback, once);
}

export type UnlistenFn = () => Promise<void>;

export async function unlisten(event: string, eventId: number): Promise<void> {
  bridge().unregisterListener(event, eventId);
  await invoke('plugin:event|unlisten', { event, eventId });
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<UnlistenFn> {
  const eventId = await invoke<number>('plugin:event|listen', {
    event,
    target: { kind: 'Any' },
    handler: transformCallback(handler),
  });
  return () => unlisten(event, eventId);
}

export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}
