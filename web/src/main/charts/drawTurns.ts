import { useEffect, useState } from 'react';

// Charts take turns to draw, one per animation frame: a chart costs tens of
// milliseconds to lay out and draw, and fifteen in one frame would hold the
// window still for most of a second.
const waiting: (() => void)[] = [];
let frameRequested = false;

function grantNextTurn() {
  frameRequested = false;
  waiting.shift()?.();
  if (waiting.length > 0) requestFrame();
}

function requestFrame() {
  if (frameRequested) return;
  frameRequested = true;
  requestAnimationFrame(grantNextTurn);
}

/** Queues `onTurn` for a later frame; answers the function that withdraws it. */
function requestDrawTurn(onTurn: () => void): () => void {
  waiting.push(onTurn);
  requestFrame();
  return () => {
    const at = waiting.indexOf(onTurn);
    if (at >= 0) waiting.splice(at, 1);
  };
}

/**
 * The latest `value` that has had its turn to be drawn: undefined until the
 * first turn, and the previous value while a new one waits for its turn.
 */
export function useDrawnValue<T>(value: T | undefined): T | undefined {
  const [drawn, setDrawn] = useState<T | undefined>(undefined);
  useEffect(() => {
    if (value === undefined) {
      setDrawn(undefined);
      return;
    }
    return requestDrawTurn(() => setDrawn(() => value));
  }, [value]);
  return drawn;
}
