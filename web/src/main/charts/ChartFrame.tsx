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
