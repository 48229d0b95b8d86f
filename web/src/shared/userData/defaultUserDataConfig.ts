import type { ChartSpec, ChartType, ColumnSpec, SortDirection, SqlType, TableConfig, UserDataConfig } from './userDataTypes';

// [key and calcColumn, selectAlias, ordinal, castType, orderBy, remWidth, limit]
type ColumnRow = [string, string, number, SqlType, SortDirection, number, number];
// [chartKey, title, chartType, xColumn]
type ChartRow = [string, string, ChartType, string];

function column(key: string, calcColumn: string, selectAlias: string, ordinal: number, castType: SqlType,
  orderBy: SortDirection | null, remWidth: number, limit = 25): ColumnSpec {
  return { key, ordinal, calcColumn, selectAlias, castType, filters: [], limit, offset: 0, orderBy, remWidth, showColumn: true };
}

function chart([chartKey, title, chartType, xColumn]: ChartRow): ChartSpec {
  return { chartKey, title, chartType, xColumn, yColumn: 'rowcount', legendColumn: null, limit: 25, offset: 0 };
}

/** Every table starts with Rowid and ends with RowCount around its own columns. */
function table(tableName: string, displayName: string, rows: ColumnRow[], rowCountOrdinal: number,
  charts: ChartRow[], rowCountWidth = 5): TableConfig {
  return {
    tableName,
    displayName,
    limit: 25,
    offset: 0,
    columns: [
      column('rowid', 'rowid', 'Rowid', 0, 'INTEGER', null, 5),
      ...rows.map(([name, alias, ordinal, cast, order, width, limit]) =>
        column(name, name, alias, ordinal, cast, order, width, limit)),
      column('rowcount', 'count(1)', 'RowCount', rowCountOrdinal, 'INTEGER', 'DESC', rowCountWidth),
    ],
    charts: charts.map(chart),
  };
}

export function makeDefaultUserDataConfig(lastUpdate: Date): UserDataConfig {
  return {
    lastUpdate,
    configs: [
      table('EVENT_LOGS', 'Events', [
        ['time_created', 'Time Created', 1, 'DATE', 'DESC', 10, 25],
        ['provider_name', 'Provider Name', 2, 'TEXT', 'ASC', 18, 25],
        ['log_name', 'Log Name', 3, 'TEXT', 'ASC', 21, 25],
        ['level_display_name', 'Event Level', 4, 'TEXT', 'ASC', 5, 25],
        ['event_id', 'Event ID', 5, 'INTEGER', 'ASC', 5, 25],
        ['message', 'Message', 6, 'TEXT', 'ASC', 25, 25],
      ], 7, [
        ['events_by_level', 'Events by Event Level', 'bar', 'Event Level'],
        ['events_by_provider', 'Events by Provider', 'bar', 'Provider Name'],
        ['events_by_log_name', 'Events by Log Name', 'bar', 'Log Name'],
      ]),
      table('DEVICE_DRIVERS', 'Drivers', [
        ['name', 'Name', 1, 'TEXT', 'ASC', 17, 25],
        ['device_id', 'Device Id', 2, 'TEXT', 'ASC', 10, 25],
        ['pnp_class', 'Pnp Class', 3, 'TEXT', 'ASC', 15, 25],
        ['service', 'Service', 4, 'TEXT', 'ASC', 10, 25],
        ['manufacturer', 'Manufacturer', 5, 'TEXT', 'ASC', 10, 25],
        ['description', 'Description', 6, 'TEXT', 'ASC', 15, 25],
      ], 7, [
        ['drivers_by_pnp_class', 'Drivers by Pnp Class', 'bar', 'pnp_class'],
        ['drivers_by_service', 'Drivers by Service', 'bar', 'service'],
        ['drivers_by_manufacturer', 'Drivers by Manufacturer', 'bar', 'manufacturer'],
      ], 20),
      table('SERVICE_INFO', 'Services', [
        ['status_code', 'Status Code', 1, 'INTEGER', 'ASC', 5, 25],
        ['name', 'Name', 2, 'TEXT', 'ASC', 15, 25],
        ['display_name', 'Display Name', 3, 'TEXT', 'ASC', 15, 25],
        ['start_type', 'Start Type', 5, 'INTEGER', 'ASC', 5, 25],
        ['account', 'Account', 6, 'TEXT', 'ASC', 15, 25],
        ['binary_path', 'Binary Path', 7, 'TEXT', 'ASC', 25, 25],
      ], 8, [
        ['services_by_status_code', 'Services by Status Code', 'bar', 'status_code'],
        ['services_by_start_type', 'Services by Start Type', 'bar', 'start_type'],
        ['services_by_account', 'Services by Account', 'bar', 'account'],
      ]),
      table('STARTUP_APPS', 'Startups', [
        ['user', 'User', 1, 'TEXT', 'ASC', 5, 25],
        ['name', 'Name', 2, 'TEXT', 'ASC', 15, 25],
        ['location', 'Location', 3, 'TEXT', 'ASC', 15, 25],
        ['id', 'Id', 4, 'TEXT', 'ASC', 15, 25],
        ['command', 'Command', 5, 'TEXT', 'ASC', 25, 25],
      ], 6, [
        ['startups_by_user', 'Startup Apps by User', 'bar', 'user'],
        ['startups_by_location', 'Startup Apps by Location', 'bar', 'location'],
        ['startups_by_name', 'Startup Apps by Name', 'bar', 'name'],
      ]),
      table('TASK_INFO', 'Tasks', [
        ['name', 'Name', 1, 'TEXT', 'ASC', 15, 25],
        ['path', 'Path', 2, 'TEXT', 'ASC', 20, 25],
        ['state', 'State', 3, 'INTEGER', 'ASC', 5, 25],
        ['last_run_time', 'Last Run Time', 4, 'TEXT', 'ASC', 15, 15],
        ['next_run_time', 'Next Run Time', 5, 'TEXT', 'ASC', 15, 15],
        ['enabled', 'Enabled', 6, 'INTEGER', 'ASC', 5, 25],
        ['timestamp', 'Timestamp', 7, 'DATE', 'ASC', 10, 25],
      ], 8, [
        ['tasks_by_state', 'Tasks by State', 'pie', 'state'],
        ['tasks_by_enabled', 'Tasks by Enabled', 'pie', 'enabled'],
        ['tasks_by_name', 'Tasks by Name', 'bar', 'name'],
      ]),
    ],
  };
}

/** Made once per window, when the shared script loads. */
export const defaultUserDataConfig: UserDataConfig = makeDefaultUserDataConfig(new Date());

/** The default of the preference "SYS_USER_DATA_CONFIG". */
export const DEFAULT_USER_DATA_CONFIG_TEXT: string = JSON.stringify(defaultUserDataConfig);
