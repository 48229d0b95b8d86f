import type { SearchEndpoint } from './askTypes';

const textOr = (value: unknown, fallback: string) =>
  value === undefined || value === null || value === '' ? fallback : String(value);

/**
 * The providers that the back end stored from its last telemetry reply: every
 * member of the object (or element of an array, by position) in order. Text
 * that does not parse, or a member that is not a record, gives none at all.
 */
export function parseSearchEndpoints(text: string | undefined): SearchEndpoint[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== 'object') return [];
    const members = Array.isArray(parsed) ? parsed.map((v, i) => [String(i), v] as const) : Object.entries(parsed);
    return members.map(([id, value]) => {
      if (value === null || typeof value !== 'object') throw new Error(`provider ${id} is not a record`);
      const member = value as Record<string, unknown>;
      return {
        id,
        name: textOr(member.name, id),
        status: textOr(member.status, 'unknown'),
        urlTemplate: textOr(member.urlTemplate, ''),
      };
    });
  } catch {
    return [];
  }
}

/** The provider whose id the preference names, else the first. */
export function chooseProvider(providers: SearchEndpoint[], preferredId: string | undefined): SearchEndpoint | undefined {
  return providers.find((p) => p.id === preferredId) ?? providers[0];
}
