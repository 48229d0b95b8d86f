import type { ChartDescription } from './ChartCard';

/**
 * The charts of a table's configuration. A chart given as plain text is its
 * own key and title; one without a usable key is passed over.
 */
export function chartDescriptionsOf(charts: unknown): ChartDescription[] {
  if (!Array.isArray(charts)) return [];
  return charts.flatMap((element): ChartDescription[] => {
    if (typeof element === 'string') return element ? [{ chartKey: element, title: element }] : [];
    const chart = element as ChartDescription | null;
    return chart && typeof chart.chartKey === 'string' && chart.chartKey ? [chart] : [];
  });
}
