/**
 * jsdom has no ResizeObserver: this one reports nothing, so elements keep the
 * size they had when first measured (tests set it through clientWidth).
 */
export class SilentResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
