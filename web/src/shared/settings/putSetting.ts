import { invoke } from '../bridge';

interface KeyQueue {
  /** The value waiting for the write in flight to finish, with everyone waiting on it. */
  next?: { value: string; waiters: ((ok: boolean) => void)[] };
}

// Back-end calls may finish in any order, so two overlapping writes of one key
// could leave the older value stored. At most one write per key is in flight;
// a newer value replaces one still waiting, and the callers it replaced get the
// result of the write that carried the newer value.
const queues = new Map<string, KeyQueue>();

async function write(key: string, value: string): Promise<boolean> {
  try {
    await invoke('set_user_preference', { key, value });
    return true;
  } catch (error) {
    console.error('putSetting error', error);
    return false;
  }
}

async function drain(key: string, queue: KeyQueue, value: string, waiters: ((ok: boolean) => void)[]) {
  for (;;) {
    const ok = await write(key, value);
    for (const resolve of waiters) resolve(ok);
    if (!queue.next) break;
    ({ value, waiters } = queue.next);
    queue.next = undefined;
  }
  queues.delete(key);
}

/** Stores one preference; yields true when the back end accepted it. Never throws. */
export function putSetting(key: string, value: string): Promise<boolean> {
  return new Promise((resolve) => {
    const queue = queues.get(key);
    if (queue) {
      const waiters = queue.next?.waiters ?? [];
      queue.next = { value, waiters: [...waiters, resolve] };
      return;
    }
    const fresh: KeyQueue = {};
    queues.set(key, fresh);
    void drain(key, fresh, value, [resolve]);
  });
}
