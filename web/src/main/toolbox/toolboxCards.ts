import type { ToolEntry } from './toolEntry';

/** The pinned tool ids in pinning order; anything but a JSON array of texts reads as none. */
export function parsePinnedIds(value: string | null | undefined): string[] {
  if (!value) return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function isHidden(item: Pick<ToolEntry, 'hidden'>): boolean {
  return Boolean(item.hidden) && item.hidden !== 0;
}

/**
 * The cards of a toolbox tab: visible entries of the category ("all",
 * "pinned" or a category, any letter case), pinned ones first in pinning
 * order, then the rest in catalogue order, narrowed by the search text.
 */
export function toolboxCards(
  tools: readonly ToolEntry[],
  category: string | undefined,
  pinnedIds: readonly string[],
  search: string,
): ToolEntry[] {
  const wanted = category?.toLowerCase() ?? '';
  const pinned = [...new Set(pinnedIds)];
  const inTab = tools.filter((item) => {
    if (!item || isHidden(item)) return false;
    if (wanted === '' || wanted === 'all') return true;
    if (wanted === 'pinned') return pinned.includes(item.id);
    return String(item.category ?? '').toLowerCase() === wanted;
  });

  let ordered = inTab;
  if (pinned.length > 0) {
    const byId = new Map(inTab.map((item) => [item.id, item]));
    const pinnedItems = pinned.flatMap((id) => byId.get(id) ?? []);
    ordered = wanted === 'pinned' ? pinnedItems : [...pinnedItems, ...inTab.filter((item) => !pinned.includes(item.id))];
  }

  const needle = search.trim().toLowerCase();
  if (needle === '') return ordered;
  return ordered.filter((item) =>
    [item.title, item.description, item.command].some((field) => String(field ?? '').toLowerCase().includes(needle)),
  );
}

/** What an empty tab says. */
export function emptyToolboxMessage(search: string): string {
  return search !== '' ? `No tools found matching "${search}"` : 'No tools in this category.';
}
