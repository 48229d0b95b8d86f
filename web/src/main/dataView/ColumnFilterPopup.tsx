import { useEffect, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useConfig } from '../config/ConfigProvider';
import { useColumnData } from '../tableData/tableDataQueries';
import styles from './ColumnFilterPopup.module.css';
import { useInfiniteScroll } from './useInfiniteScroll';
import { usePopupPlacement } from './usePopupPlacement';
import { tickedFilterIndex } from './valueFilters';

export interface ColumnFilterPopupProps {
  tableName: string;
  selectAlias: string;
  enabled: boolean;
  /** The header cell: the popup stands next to it, and a press outside both closes it. */
  container: RefObject<HTMLElement | null>;
  onClose(): void;
}

/**
 * Sort, move and value filters of one column, over the list of its distinct
 * values. It is drawn over the whole window, so the grid's scroll area never
 * cuts it.
 */
export function ColumnFilterPopup({ tableName, selectAlias, enabled, container, onClose }: ColumnFilterPopupProps) {
  const config = useConfig();
  const columns = config.getTableConfig(tableName)?.columns ?? [];
  const index = columns.findIndex((c) => c?.selectAlias === selectAlias);
  const column = columns[index];
  const { data: rows = [], isFetching } = useColumnData(tableName, selectAlias, { enabled });
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [modal, setModal] = useState<HTMLDivElement | null>(null);
  const placement = usePopupPlacement(container, modal);
  useInfiniteScroll({ scrollElement: list, headerElement: null, tableName, selectAlias,
    configLimit: config.getColumnLimitOffset(tableName, selectAlias)?.limit, rowsLength: rows.length,
    isLoading: isFetching, pageSize: 25 });

  useEffect(() => {
    const onPress = (event: Event) => {
      const target = event.target as Node;
      if (!container.current?.contains(target) && !modal?.contains(target)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('touchstart', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('touchstart', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [container, modal, onClose]);

  if (!column) return null;
  const filters = Array.isArray(column.filters) ? column.filters : [];
  const values = rows.map((row) => row[selectAlias]);

  const toggleValue = (value: unknown) => {
    const ticked = tickedFilterIndex(filters, value);
    if (ticked >= 0) config.removeFilterFromColumn(tableName, selectAlias, ticked);
    else config.addFilterToColumn(tableName, selectAlias, { operator: '=', value });
  };

  return createPortal(
    <div className={styles.modal} role="dialog" aria-label={`${selectAlias} filter`} ref={setModal} style={placement}>
      <div className={styles.stickyHeader}>
        <div className={styles.buttonRow}>
          <button type="button" className={styles.button} onClick={() => config.setColumnSort(tableName, selectAlias, 'ASC')}>
            ASC
          </button>
          <button type="button" className={styles.button} onClick={() => config.setColumnSort(tableName, selectAlias, 'DESC')}>
            DSC
          </button>
          <button type="button" className={styles.button} onClick={() => config.setColumnSort(tableName, selectAlias, null)}>
            CLEAR
          </button>
        </div>
        <div className={styles.buttonRow}>
          <button type="button" className={styles.button}
            onClick={() => index > 0 && config.moveColumnOrdinal(tableName, index, index - 1)}>
            LEFT
          </button>
          <button type="button" className={`${styles.button} ${styles.buttonWide}`} disabled={filters.length === 0}
            onClick={() => config.clearFiltersFromColumn(tableName, selectAlias)}>
            CLEAR FILTER
          </button>
          <button type="button" className={styles.button}
            onClick={() => index < columns.length - 1 && config.moveColumnOrdinal(tableName, index, index + 1)}>
            RIGHT
          </button>
        </div>
      </div>
      <div className={styles.listContainer} ref={setList}>
        <div className={`${styles.listContent} ${isFetching && values.length === 0 ? styles.listContentLoading : ''}`}>
          {values.map((value, i) => {
            const ticked = tickedFilterIndex(filters, value) >= 0;
            const text = value === null ? 'null' : String(value);
            return (
              <div key={i} className={styles.listItem} role="checkbox" aria-checked={ticked} onClick={() => toggleValue(value)}>
                <input type="checkbox" className={styles.checkbox} checked={ticked} readOnly tabIndex={-1} aria-hidden />
                <span className={styles.itemText} title={text}>{text}</span>
              </div>
            );
          })}
        </div>
        {isFetching && values.length === 0 && <div className={styles.loadingOverlay}>Loading...</div>}
        {isFetching && values.length > 0 && <div className={styles.fetchingMore}>Fetching more values...</div>}
      </div>
    </div>,
    document.body,
  );
}
