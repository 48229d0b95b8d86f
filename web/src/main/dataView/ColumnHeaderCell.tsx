import { useCallback, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useConfig } from '../config/ConfigProvider';
import styles from './ColumnHeaderCell.module.css';
import { ColumnFilterPopup } from './ColumnFilterPopup';
import { draggedWidth, minimumColumnRem, rootFontPx } from './columnWidth';

const SORT_MARK = { ASC: '↑', DESC: '↓' } as const;

export interface ColumnHeaderCellProps {
  tableName: string;
  selectAlias: string;
  widthStyle: CSSProperties;
}

/** A column's caption with its sort mark, the toggle of its filter popup, and its width handle. */
export function ColumnHeaderCell({ tableName, selectAlias, widthStyle }: ColumnHeaderCellProps) {
  const { getTableConfig, setColumnWidth } = useConfig();
  const column = getTableConfig(tableName)?.columns?.find((c) => c?.selectAlias === selectAlias);
  const orderBy = column?.orderBy === 'ASC' || column?.orderBy === 'DESC' ? column.orderBy : null;
  const [open, setOpen] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const container = useRef<HTMLDivElement>(null);
  const endDrag = useRef<() => void>(undefined);
  useEffect(() => () => endDrag.current?.(), []);

  const toggle = () => setOpen((o) => !o);
  const close = useCallback(() => setOpen(false), []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    toggle();
  };

  // Every move stores the width, so the column follows the pointer live.
  const startDrag = (event: ReactPointerEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const fontPx = rootFontPx();
    const x0 = event.clientX;
    const w0 = column?.remWidth !== undefined && column.remWidth !== null ? Math.round(column.remWidth) : 10;
    let last = w0;
    setDragWidth(w0);
    const onMove = (move: PointerEvent) => {
      last = draggedWidth(w0, x0, move.clientX, fontPx);
      setDragWidth(last);
      setColumnWidth(tableName, selectAlias, last);
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      endDrag.current = undefined;
      const final = Math.max(minimumColumnRem(fontPx), last);
      setDragWidth(null);
      setColumnWidth(tableName, selectAlias, final);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    endDrag.current = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  };

  const dragging = dragWidth !== null;
  const shownWidth = dragWidth ?? column?.remWidth;
  const mark = orderBy ? SORT_MARK[orderBy] : '';

  return (
    <div className={styles.container} style={widthStyle} ref={container}>
      <div className={`${styles.cellButton} ${orderBy ? styles.cellButtonSorted : ''}`} role="button" tabIndex={0}
        aria-expanded={open} onClick={toggle} onKeyDown={onKeyDown}>
        {`${selectAlias} ${mark}`}
      </div>
      {open && (
        <ColumnFilterPopup tableName={tableName} selectAlias={selectAlias} enabled={open} container={container}
          onClose={close} />
      )}
      <div className={`${styles.resizeHandle} ${hovered || dragging ? styles.resizeHandleActive : ''}`}
        data-resize-handle={selectAlias} onPointerDown={startDrag} onPointerEnter={() => setHovered(true)}
        onPointerLeave={() => setHovered(false)} />
      {(hovered || dragging) && <div className={styles.tooltip}>{`remWidth: ${Math.round(Number(shownWidth))}`}</div>}
    </div>
  );
}
