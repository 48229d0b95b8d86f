import { percentEncode, wellFormed } from './askText';

export type AskUrl = { url: string } | { refused: string };

// RFC 3986's characters: unreserved, reserved, and "%" before two hex digits.
const NOT_URI_CHARACTER = /[^A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]|%(?![0-9A-Fa-f]{2})/g;

/**
 * The address with every character outside RFC 3986 written as the URL parser
 * writes it, its UTF-8 bytes as %XX; the opener takes nothing else. The parser
 * itself would leave braces, "|" or "^" in a query as they are.
 */
function uriText(address: string): string {
  return wellFormed(address).replace(NOT_URI_CHARACTER, encodeURIComponent);
}

/**
 * The provider's address for a text: the template with its first "{query}"
 * replaced by the encoded text, as a valid URI. The template comes from a
 * server reply, so the result must parse as an https address; anything else
 * is refused rather than handed to the system. No template: no address.
 */
export function buildAskUrl(template: string | undefined, text: string): AskUrl | null {
  if (!template) return null;
  const address = uriText(template.replace('{query}', () => percentEncode(text)));
  let parsed: URL;
  try {
    parsed = new URL(address);
  } catch {
    return { refused: `not an address: ${address}` };
  }
  if (parsed.protocol !== 'https:') return { refused: `not an https address: ${address}` };
  return { url: address };
}
