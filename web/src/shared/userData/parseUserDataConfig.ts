import { defaultUserDataConfig } from './defaultUserDataConfig';
import type { UserDataConfig } from './userDataTypes';

/**
 * A configuration from a stored or held value: the default for nothing or for
 * text that is not JSON; otherwise the value's lastUpdate and configs, each
 * falling back to the default's when missing or of the wrong kind.
 */
export function parse_user_data_config(value: unknown): UserDataConfig {
  if (value === null || value === undefined) return defaultUserDataConfig;
  try {
    const raw: unknown = typeof value === 'string' ? JSON.parse(value) : value;
    if (raw === null || typeof raw !== 'object') return defaultUserDataConfig;
    const source = raw as { lastUpdate?: unknown; configs?: unknown };
    return {
      lastUpdate:
        source.lastUpdate !== undefined && source.lastUpdate !== null
          ? new Date(source.lastUpdate as string | number | Date)
          : defaultUserDataConfig.lastUpdate,
      configs: Array.isArray(source.configs) ? source.configs : defaultUserDataConfig.configs,
    };
  } catch {
    return defaultUserDataConfig;
  }
}
