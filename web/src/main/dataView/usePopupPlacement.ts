import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';
import { rootFontPx } from './columnWidth';
import { popupPlacement } from './popupPlacement';

// The stylesheet's gap below the header cell and its popup's greatest height, in rem.
const GAP_REM = 0.125;
const FULL_HEIGHT_REM = 25;

/**
 * The fixed position of a popup drawn over the whole window, next to its
 * anchor: it follows the anchor when anything scrolls or the window or the
 * popup changes size, so no scroll area can cut it.
 */
export function usePopupPlacement(anchor: RefObject<HTMLElement | null>, popup: HTMLElement | null): CSSProperties {
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden' });
  useLayoutEffect(() => {
    if (!popup) return;
    const place = () => {
      const box = anchor.current?.getBoundingClientRect();
      if (!box) return;
      const fontPx = rootFontPx();
      const { top, bottom, left, maxHeight, maxWidth } = popupPlacement(box,
        { width: window.innerWidth, height: window.innerHeight },
        { width: popup.offsetWidth, fullHeight: FULL_HEIGHT_REM * fontPx }, GAP_REM * fontPx);
      const next = { top, bottom, left, maxHeight, maxWidth };
      // The list's own scrolling comes here too: nothing to draw when nothing moved.
      setStyle((old) => (JSON.stringify(old) === JSON.stringify(next) ? old : next));
    };
    place();
    const observer = new ResizeObserver(place);
    observer.observe(popup);
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [anchor, popup]);
  return style;
}
