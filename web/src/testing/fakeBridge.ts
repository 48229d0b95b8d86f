import { vi } from 'vitest';
import type { KestruneBridge } from '../shared/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the shell's bridge object: each command answers from a handler
 * (a thrown value becomes the rejection), unknown commands reject as the shell does.
 */
export function installFakeBridge(handlers: Record<string, Handler> = {}) {
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  });
  const bridge: KestruneBridge = { invoke, transformCallback: vi.fn(() => 1), unregisterListener: vi.fn() };
  window.__KESTRUNE__ = bridge;
  return { invoke, handlers };
}

/** A promise whose settling the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A preference store behind get_all_user_preferences / set_user_preference. */
export function preferenceStore(initial: [string, string][] = []) {
  const rows = new Map(initial);
  return {
    rows,
    handlers: {
      get_all_user_preferences: () => [...rows.entries()],
      set_user_preference: ({ key, value }: Record<string, unknown>) => {
        rows.set(key as string, value as string);
        return null;
      },
    },
  };
}
