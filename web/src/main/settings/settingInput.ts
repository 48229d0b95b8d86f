import type { SettingDefinition } from '../../shared/settings/settingDefinitions';

/** How an input's report is stored: flags as "true"/"false", numbers in their shortest decimal form. */
export function storedText(reported: string | number | boolean): string {
  if (typeof reported === 'boolean') return reported ? 'true' : 'false';
  return String(reported);
}

/** The checkbox is ticked for exactly "true" or "1". */
export function isTicked(value: string): boolean {
  return value === 'true' || value === '1';
}

/** A number box shows the value read as a number, or nothing for a value that is none. */
export function numberShown(value: string): string {
  const number = Number(value);
  return value.trim() !== '' && Number.isFinite(number) ? String(number) : '';
}

/** What the number box reports: an emptied box gives 0. */
export function numberReported(raw: string): number {
  return raw === '' ? 0 : Number(raw);
}

// The keys whose value is a JSON document by nature (the table-view
// configuration, the pin list, the provider map and the provider choice).
const JSON_DOCUMENT_KEYS = new Set(['SYS_USER_DATA_CONFIG', 'TOOLBOX_PINNED', 'PREF_SEARCH_ENDPOINT', 'SEARCH_ENDPOINTS']);

/**
 * The read-only JSON view is for a JSON key holding a JSON object or array.
 * A text that merely parses as JSON (a prompt edited to "42", a bare provider
 * id such as "0") stays an editable text area, so typing never locks a field.
 */
export function showsJsonView(key: string, value: string): boolean {
  if (!JSON_DOCUMENT_KEYS.has(key)) return false;
  try {
    const parsed: unknown = JSON.parse(value);
    return typeof parsed === 'object' && parsed !== null;
  } catch {
    return false;
  }
}

/** Long rows take the full width: the form "long" and every blob. */
export function isLongRow(definition: Pick<SettingDefinition, 'form' | 'type'>): boolean {
  return definition.form === 'long' || definition.type === 'blob';
}

const NARROW_TYPES = new Set(['text', 'number', 'dropdown', 'date', 'color']);

export function isNarrowRow(definition: Pick<SettingDefinition, 'form' | 'type'>): boolean {
  return !isLongRow(definition) && NARROW_TYPES.has(definition.type);
}
