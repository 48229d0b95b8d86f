import { useState, type CSSProperties } from 'react';
import { useConfig } from '../config/ConfigProvider';
import { useTableData } from '../tableData/tableDataQueries';
import { columnsOf } from '../tableData/tableRequests';
import { ColumnHeaderCell } from './ColumnHeaderCell';
import styles from './DataGrid.module.css';
import { GridCell } from './GridCell';
import { useInfiniteScroll } from './useInfiniteScroll';

export const columnWidthStyle = (remWidth: number): CSSProperties =>
  ({ flex: `0 0 ${remWidth}rem`, width: `${remWidth}rem` });

/** The table's rows under one header cell per configured column; scrolling loads the next page. */
export function DataGrid({ tableKey }: { tableKey: string }) {
  const { getTableConfig } = useConfig();
  const table = getTableConfig(tableKey);
  const columns = columnsOf(table);
  const { data: rows = [] } = useTableData(tableKey);
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);
  const [headerElement, setHeaderElement] = useState<HTMLDivElement | null>(null);
  useInfiniteScroll({ scrollElement, headerElement, tableName: tableKey, configLimit: table?.limit,
    rowsLength: rows.length, isLoading: false });

  return (
    <div className={styles.container}>
      <div className={styles.scrollContainer} ref={setScrollElement}>
        <div className={styles.header} ref={setHeaderElement} role="row">
          {columns.map((column) => (
            <ColumnHeaderCell key={column.selectAlias} tableName={tableKey} selectAlias={column.selectAlias}
              widthStyle={columnWidthStyle(column.remWidth)} />
          ))}
        </div>
        <div className={styles.body}>
          {rows.map((row, i) => (
            <div className={styles.row} key={i} role="row">
              {columns.map((column) => (
                <GridCell key={column.selectAlias} selectAlias={column.selectAlias} widthStyle={columnWidthStyle(column.remWidth)}
                  value={column.selectAlias === 'Rowid' ? JSON.stringify(row) : row[column.selectAlias]} />
              ))}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
