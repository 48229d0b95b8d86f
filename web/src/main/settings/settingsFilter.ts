import {
  SETTING_DEFINITIONS,
  SETTINGS_SECTIONS,
  type SettingDefinition,
  type SettingsSectionId,
} from '../../shared/settings/settingDefinitions';

export type SettingKey = keyof typeof SETTING_DEFINITIONS;

export interface SettingsSectionRows {
  id: SettingsSectionId;
  title: string;
  keys: SettingKey[];
}

/** The search text as words: lower case, split at white space. */
export function searchWords(search: string): string[] {
  return search.toLowerCase().trim().split(/\s+/).filter(Boolean);
}

/** What the filter looks in: caption, description, key and search words, in lower case. */
function matchText(key: string, definition: SettingDefinition): string {
  return [definition.label || key, definition.description, key, definition.tags.join(' ')].join(' ').toLowerCase();
}

/** A row matches when every word is found somewhere in its text. */
export function settingMatches(key: string, definition: SettingDefinition, words: readonly string[]): boolean {
  const text = matchText(key, definition);
  return words.every((word) => text.includes(word));
}

/** The sections with at least one matching row, each with its rows in the table's order. */
export function visibleSections(search: string): SettingsSectionRows[] {
  const words = searchWords(search);
  const entries = Object.entries(SETTING_DEFINITIONS) as [SettingKey, SettingDefinition][];
  return SETTINGS_SECTIONS.map(({ id, title }) => ({
    id,
    title,
    keys: entries
      .filter(([key, definition]) => definition.pages.includes(id) && settingMatches(key, definition, words))
      .map(([key]) => key),
  })).filter((section) => section.keys.length > 0);
}
