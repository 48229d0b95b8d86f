import type { ReactElement } from 'react';
import { ResponsiveContainer } from 'recharts';
import styles from './ChartFrame.module.css';

/** The box every chart view draws in; the chart follows its size, 50 ms after the last change. */
export function ChartFrame({ children }: { children: ReactElement }) {
  return (
    <div className={styles.frame}>
      <ResponsiveContainer width="100%" height="100%" minWidth={200} minHeight={100} debounce={50}>
        {children}
      </ResponsiveContainer>
    </div>
  );
}

export interface ChartViewProps {
  data: Record<string, unknown>[];
  xKey: string;
  yKey: string;
}

export const CHART_MARGIN = { top: 8, right: 8, left: 0, bottom: 8 };

/**
 * The series are drawn at once, without the library's grow-in animation: it
 * redraws a chart at every frame for up to 1.5 s, and a dashboard of fifteen
 * would spend its first seconds redrawing all of them at every frame.
 */
export const SERIES_ANIMATION = { isAnimationActive: false } as const;
