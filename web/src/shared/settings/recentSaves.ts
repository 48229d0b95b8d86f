import type { SettingPair } from './loadAllSettings';

/**
 * The saves a load must not undo. A load and a save run side by side in the
 * back end, so a load that began before a save of a key had finished may carry
 * that key's older value; when such a load lands, the saved value stands.
 */
export class RecentSaves {
  private clock = 0;
  private readonly saved = new Map<string, { at: number; value: string }>();

  /** Marks a load's start; hand the mark to `settle` when the load lands. */
  loadStarted(): number {
    return ++this.clock;
  }

  /** Notes a save the back end has accepted. */
  saveFinished(key: string, value: string) {
    this.saved.set(key, { at: ++this.clock, value });
  }

  /** The loaded list, with each key saved after the load began holding the saved value. */
  settle(loaded: SettingPair[], started: number): SettingPair[] {
    const newer = [...this.saved].filter(([, save]) => save.at > started);
    if (newer.length === 0) return loaded;
    const list = [...loaded];
    for (const [key, { value }] of newer) {
      const at = list.findIndex(([k]) => k === key);
      if (at === -1) list.push([key, value]);
      else list[at] = [key, value];
    }
    return list;
  }
}
