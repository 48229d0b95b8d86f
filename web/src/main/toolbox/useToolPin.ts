import { useSettings } from '../../shared/settings/SettingsProvider';
import { parsePinnedIds } from './toolboxCards';

const PINNED_KEY = 'TOOLBOX_PINNED';

// A toggle given while earlier pin writes are still out starts from the list
// the latest of them carries, not from the loaded one, so that no toggle
// undoes another. After a failed write the loaded list (what is stored) is
// the base again.
const unsaved: { ids: string[] | null; writes: number } = { ids: null, writes: 0 };

export function useToolPin(id: string) {
  const { settings, setSetting } = useSettings();
  const pinnedIds = parsePinnedIds(settings[PINNED_KEY]);

  const toggle = async () => {
    const current = unsaved.ids ?? pinnedIds;
    const next = current.includes(id) ? current.filter((pinned) => pinned !== id) : [...current, id];
    unsaved.ids = next;
    unsaved.writes += 1;
    const ok = await setSetting(PINNED_KEY, JSON.stringify(next));
    unsaved.writes -= 1;
    if (!ok || unsaved.writes === 0) unsaved.ids = null;
  };

  return { isPinned: pinnedIds.includes(id), toggle };
}
