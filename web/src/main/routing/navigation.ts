import { LAST_PAGE_BASES } from './lastPage';

export interface NavLinkEntry {
  to: string;
  label: string;
}

/** The bare area targets let the router return to the area's last sub-page. */
export const NAV_LINKS: readonly NavLinkEntry[] = [
  { to: '/dashboard', label: 'Dashboard' },
  { to: '/data', label: 'Data View' },
  { to: '/toolbox', label: 'Toolbox' },
];

/** "EVENT_LOGS" -> "EVENT LOGS", "applications" -> "Applications". */
export function formatSegmentLabel(segment: string): string {
  return segment.replaceAll('_', ' ').replace(/(^|\s)(\S)/g, (_m, space: string, first: string) => space + first.toUpperCase());
}

export function subPageLinks(base: string): NavLinkEntry[] {
  const row = LAST_PAGE_BASES.find((r) => r.base === base);
  return (row?.allowed ?? []).map((segment) => ({ to: `${base}/${segment}`, label: formatSegmentLabel(segment) }));
}
