/** The areas whose last visited sub-page is remembered in the page's local storage. */
export interface LastPageBase {
  base: string;
  storageKey: string;
  allowed: readonly string[];
  defaultPath: string;
}

export const LAST_PAGE_BASES: readonly LastPageBase[] = [
  {
    base: '/toolbox',
    storageKey: 'toolbox:lastCategory',
    allowed: ['all', 'applications', 'configuration', 'diagnostics', 'network', 'performance', 'security', 'advanced'],
    defaultPath: '/toolbox/applications',
  },
  {
    base: '/settings',
    storageKey: 'settings:lastPage',
    allowed: ['appearance', 'startup', 'prompts', 'advanced', 'devtools', 'search'],
    defaultPath: '/settings/appearance',
  },
  {
    base: '/data',
    storageKey: 'data:lastType',
    allowed: ['EVENT_LOGS', 'DEVICE_DRIVERS', 'SERVICE_INFO', 'STARTUP_APPS', 'TASK_INFO'],
    defaultPath: '/data/EVENT_LOGS',
  },
];

/** Remembers a sub-page path under its area's key; the bare area itself is never stored. */
export function rememberPath(path: string, storage: Storage = localStorage): void {
  const row = LAST_PAGE_BASES.find((r) => path.startsWith(r.base));
  if (row && path !== row.base) storage.setItem(row.storageKey, path);
}

/** Where a bare area path leads: the remembered path when it lies in the area, else the default. */
export function lastPageTarget(base: string, storage: Storage = localStorage): string {
  const row = LAST_PAGE_BASES.find((r) => r.base === base);
  if (!row) return '/dashboard';
  const stored = storage.getItem(row.storageKey);
  return stored !== null && stored.startsWith(row.base) ? stored : row.defaultPath;
}
