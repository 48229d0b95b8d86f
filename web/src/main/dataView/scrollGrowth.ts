export interface ScrollState {
  scrollTop: number;
  clientHeight: number;
  /** The height of a sticky header inside the scroll area, 0 without one. */
  headerHeight: number;
}

export interface PageRule {
  /** The configured limit; the page size when there is none. */
  configLimit: number | undefined;
  rowsLength: number | undefined;
  rowHeight: number;
  pageSize: number;
  preloadRatio: number;
}

/**
 * The new limit once the last visible row reaches the preload threshold of the
 * configured page, or comes within 5 rows of the loaded ones; null otherwise.
 */
export function scrollGrowth({ scrollTop, clientHeight, headerHeight }: ScrollState, rule: PageRule): number | null {
  const first = Math.floor(scrollTop / rule.rowHeight);
  const visible = Math.floor((clientHeight - headerHeight) / rule.rowHeight);
  const last = first + visible;
  const base = rule.configLimit ?? rule.pageSize;
  const threshold = Math.max(5, Math.floor(base * rule.preloadRatio));
  if (last >= threshold || last >= (rule.rowsLength ?? 0) - 5) return base + rule.pageSize;
  return null;
}
