import type { ColumnFilter } from '../../shared/userData/userDataTypes';

/**
 * Where a listed value stands among a column's filters: the index of the first
 * "=" filter whose value reads the same as text (so a filter on 5 ticks "5"), or -1.
 */
export function tickedFilterIndex(filters: ColumnFilter[] | undefined, value: unknown): number {
  if (!Array.isArray(filters)) return -1;
  return filters.findIndex((f) => f?.operator === '=' && String(f.value) === String(value));
}

/** A cell's text: null and a missing entry are marked so they cannot pass for text. */
export function cellText(value: unknown): string {
  if (value === null) return '~null~';
  if (value === undefined) return '~undefined~';
  return String(value);
}
