// The request text and its length as the provider's address will carry it.

export const ASK_LENGTH_LIMIT = 2048;
export const FALLBACK_PROMPT = 'Analyze this data:';

/** The preference that holds the prompt of a context: "data_EVENT_LOGS" reads "SEARCH_PROMPT_DATA_EVENT_LOGS". */
export const promptKey = (contextKey: string) => `SEARCH_PROMPT_${contextKey.toUpperCase()}`;

/** An object as one "name: value" line per member; anything else as its text. */
export function dataText(data: unknown): string {
  if (data === undefined || data === null) return '';
  if (typeof data === 'object') {
    return Object.entries(data).map(([name, value]) => `${name}: ${String(value)}`).join('\n');
  }
  return String(data);
}

export const requestText = (prefix: string, data: string) => `${prefix}\n\n${data}`;

/** Half a surrogate pair has no UTF-8 form: it becomes U+FFFD, as the browser writes it. */
export function wellFormed(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

/** The text's UTF-8 bytes, each written as %XX except A-Z a-z 0-9 - _ . ! ~ * ' ( ). */
export function percentEncode(text: string): string {
  return encodeURIComponent(wellFormed(text));
}

/** The length of the encoded text, a space counting as one character. */
export function encodedLength(text: string): number {
  const encoded = percentEncode(text);
  return encoded.length - 2 * (encoded.split('%20').length - 1);
}

export function counterText(count: number): string {
  const percentage = Math.min(100, Math.round((count * 100) / ASK_LENGTH_LIMIT));
  return `${count} / ${ASK_LENGTH_LIMIT} chars (${percentage}%)`;
}
