import { useEffect, useLayoutEffect, useRef } from 'react';
import { useConfig } from '../config/ConfigProvider';
import { scrollGrowth } from './scrollGrowth';

/** After a growth, wait this long for the rows before another may start. */
const GUARD_MS = 1500;

export interface InfiniteScrollOptions {
  scrollElement: HTMLElement | null;
  headerElement: HTMLElement | null;
  tableName: string;
  /** Given, the column's value list grows; otherwise the table's page. */
  selectAlias?: string;
  configLimit: number | undefined;
  rowsLength: number | undefined;
  isLoading: boolean;
  rowHeight?: number;
  pageSize?: number;
  preloadRatio?: number;
}

/**
 * Grows the configured limit by a page while the user scrolls towards the end
 * of what is loaded. One growth at a time: the guard holds until more rows
 * arrive or 1.5 s have passed.
 */
export function useInfiniteScroll({ scrollElement, headerElement, tableName, selectAlias, configLimit, rowsLength,
  isLoading, rowHeight = 28, pageSize = 100, preloadRatio = 0.8 }: InfiniteScrollOptions) {
  const { setTableLimitOffset, setColumnLimitOffset } = useConfig();
  const guard = useRef(false);
  const seen = useRef<number | undefined>(undefined);

  useEffect(() => {
    if ((rowsLength ?? 0) > (seen.current ?? 0)) guard.current = false;
    seen.current = rowsLength;
  }, [rowsLength]);

  // The listener reads the latest values without being attached again.
  const latest = useRef({ configLimit, rowsLength, isLoading });
  const grow = useRef((limit: number) => void limit);
  useLayoutEffect(() => {
    latest.current = { configLimit, rowsLength, isLoading };
    grow.current = (limit) => {
      if (selectAlias !== undefined) setColumnLimitOffset(tableName, selectAlias, limit);
      else setTableLimitOffset(tableName, limit);
    };
  });

  useEffect(() => {
    if (!scrollElement) return;
    let release: ReturnType<typeof setTimeout> | undefined;
    const onScroll = () => {
      if (guard.current || latest.current.isLoading) return;
      const limit = scrollGrowth(
        { scrollTop: scrollElement.scrollTop, clientHeight: scrollElement.clientHeight,
          headerHeight: headerElement?.offsetHeight ?? 0 },
        { configLimit: latest.current.configLimit, rowsLength: latest.current.rowsLength, rowHeight, pageSize, preloadRatio },
      );
      if (limit === null) return;
      guard.current = true;
      grow.current(limit);
      clearTimeout(release);
      release = setTimeout(() => { guard.current = false; }, GUARD_MS);
    };
    scrollElement.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      scrollElement.removeEventListener('scroll', onScroll);
      clearTimeout(release);
    };
  }, [scrollElement, headerElement, rowHeight, pageSize, preloadRatio]);
}
