import type { UserDataConfig } from '../../shared/userData/userDataTypes';

/**
 * A stored configuration starts every grid and value list afresh: every limit
 * 25, every offset 0. Works on a copy, since the parsed value may share its
 * tables with the built-in default; entries that are not objects are left alone,
 * so a hand-edited value cannot break the window.
 */
export function normaliseLimits(config: UserDataConfig): UserDataConfig {
  const configs = JSON.parse(JSON.stringify(config.configs)) as unknown[];
  for (const table of configs) {
    if (table === null || typeof table !== 'object') continue;
    const t = table as { limit?: number; offset?: number; columns?: unknown };
    t.limit = 25;
    t.offset = 0;
    if (!Array.isArray(t.columns)) continue;
    for (const column of t.columns) {
      if (column === null || typeof column !== 'object') continue;
      (column as { limit?: number }).limit = 25;
      (column as { offset?: number }).offset = 0;
    }
  }
  return { lastUpdate: config.lastUpdate, configs: configs as UserDataConfig['configs'] };
}
