import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { SilentResizeObserver } from './testing/fakeResizeObserver';

globalThis.ResizeObserver ??= SilentResizeObserver as unknown as typeof ResizeObserver;

afterEach(() => {
  cleanup();
  delete window.__KESTRUNE__;
  localStorage.clear();
});
