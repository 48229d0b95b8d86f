export type SqlType = 'TEXT' | 'INTEGER' | 'DATE' | 'BOOLEAN';
export type SortDirection = 'ASC' | 'DESC';
export type ChartType = 'bar' | 'line' | 'area' | 'pie';

export interface ColumnFilter {
  operator: '=' | '!=' | '>' | '<' | '>=' | '<=' | 'LIKE' | 'NOT LIKE';
  value: unknown;
}

export interface ColumnSpec {
  key: string;
  ordinal: number;
  calcColumn: string;
  selectAlias: string;
  castType: SqlType | null;
  filters: ColumnFilter[];
  limit: number;
  offset: number;
  /** Null or absent both mean unsorted. */
  orderBy?: SortDirection | null;
  remWidth: number;
  showColumn: boolean;
}

export interface ChartSpec {
  chartKey: string;
  title: string;
  chartType: ChartType;
  xColumn: string;
  yColumn: string;
  legendColumn: string | null;
  limit: number;
  offset: number;
}

export interface TableConfig {
  tableName: string;
  displayName: string;
  limit: number;
  offset: number;
  columns: ColumnSpec[];
  charts: ChartSpec[];
}

export interface UserDataConfig {
  lastUpdate: Date;
  configs: TableConfig[];
}
