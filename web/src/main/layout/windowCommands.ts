import { invoke } from '../../shared/bridge';

/**
 * Maximizes the calling window, or restores it when it is maximized, and
 * yields the new state. It asks the window first, so it acts on the real state
 * whatever the page last believed. Failures are not caught.
 */
export async function toggleMaximize(): Promise<boolean> {
  const maximized = await invoke<boolean>('is_maximized');
  await invoke(maximized ? 'unmaximize' : 'maximize');
  return !maximized;
}
