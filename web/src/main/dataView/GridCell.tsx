import type { CSSProperties } from 'react';
import { useLocation } from 'react-router';
import { AskTobikButton } from '../../shared/ask';
import styles from './DataGrid.module.css';
import { cellText } from './valueFilters';

export interface GridCellProps {
  selectAlias: string;
  /** For the Rowid column, the whole row as JSON text. */
  value: unknown;
  widthStyle: CSSProperties;
}

/** "/data/EVENT_LOGS" asks with the context "data_EVENT_LOGS". */
export const askContextOf = (pathname: string) => pathname.replace(/^\//, '').replaceAll('/', '_');

export function GridCell({ selectAlias, value, widthStyle }: GridCellProps) {
  const { pathname } = useLocation();
  if (selectAlias === 'Rowid') {
    return (
      <div className={styles.cell} style={widthStyle}>
        <AskTobikButton data={value as string} contextKey={askContextOf(pathname)} />
      </div>
    );
  }
  const text = cellText(value);
  return <div className={styles.cell} style={widthStyle} title={text}>{text}</div>;
}
