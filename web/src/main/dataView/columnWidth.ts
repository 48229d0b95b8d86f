/** The root element's font size in pixels, 16 when it cannot be read. */
export function rootFontPx(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
}

/** No column narrower than 50 px or 2 rem, in whole rem. */
export const minimumColumnRem = (fontPx: number) => Math.max(Math.ceil(50 / fontPx), 2);

/** The whole-rem width after the pointer moved from x0 to x. */
export function draggedWidth(startRem: number, x0: number, x: number, fontPx: number): number {
  return Math.max(minimumColumnRem(fontPx), Math.round(startRem + (x - x0) / fontPx));
}
