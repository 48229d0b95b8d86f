import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { SilentResizeObserver } from './testing/fakeResizeObserver';

globalThis.ResizeObserver ??= SilentResizeObserver as unknown as typeof ResizeObserver;
// jsdom has no pointer events: a mouse event carries the coordinates the tests give.
globalThis.PointerEvent ??= class extends MouseEvent {} as unknown as typeof PointerEvent;

// The default second is too short for the whole suite on a busy machine.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  delete window.__KESTRUNE__;
  localStorage.clear();
});
