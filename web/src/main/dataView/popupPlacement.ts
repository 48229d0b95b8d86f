export interface AnchorBox {
  top: number;
  bottom: number;
  left: number;
}

export interface PopupPlacement {
  /** From the window's top edge when the popup hangs below its anchor. */
  top?: number;
  /** From the window's bottom edge when it stands above its anchor. */
  bottom?: number;
  left: number;
  maxHeight: number;
  maxWidth: number;
}

/**
 * Where a popup of `width` and at most `fullHeight` pixels stands in a
 * window of `viewport` pixels, `gap` away from its anchor and the window's
 * edges: below the anchor when it fits there whole, else on the side with
 * more room, shortened to that room; moved left as far as needed to end
 * inside the window, but never past its left edge.
 */
export function popupPlacement(anchor: AnchorBox, viewport: { width: number; height: number },
  popup: { width: number; fullHeight: number }, gap: number): PopupPlacement {
  const maxWidth = Math.max(0, viewport.width - 2 * gap);
  const left = Math.max(gap, Math.min(anchor.left, viewport.width - gap - Math.min(popup.width, maxWidth)));
  const below = Math.max(0, viewport.height - anchor.bottom - 2 * gap);
  const above = Math.max(0, anchor.top - 2 * gap);
  if (below >= popup.fullHeight || below >= above) {
    return { top: anchor.bottom + gap, left, maxHeight: Math.min(popup.fullHeight, below), maxWidth };
  }
  return { bottom: viewport.height - anchor.top + gap, left, maxHeight: Math.min(popup.fullHeight, above), maxWidth };
}
