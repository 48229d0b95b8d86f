import { invoke } from '../bridge';
import { SETTING_DEFINITIONS } from './settingDefinitions';

export type SettingPair = [key: string, value: string];

/**
 * The stored preferences laid over the built-in table: every table key in the
 * table's order (stored value, else its default), then the stored keys the table
 * does not know, in the store's order. Writes nothing.
 */
export async function load_all_settings(): Promise<SettingPair[]> {
  const stored = await invoke<SettingPair[]>('get_all_user_preferences');
  const byKey = new Map(stored);
  const known = Object.entries(SETTING_DEFINITIONS).map(([key, definition]): SettingPair => [
    key,
    byKey.has(key) ? byKey.get(key)! : definition.default,
  ]);
  const extra = stored.filter(([key]) => !Object.hasOwn(SETTING_DEFINITIONS, key));
  return [...known, ...extra];
}
