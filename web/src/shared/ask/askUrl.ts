import { percentEncode } from './askText';

export type AskUrl = { url: string } | { refused: string };

/**
 * The provider's address for a text: the template with its first "{query}"
 * replaced by the encoded text. The template comes from a server reply, so the
 * result must parse as an https address; anything else is refused rather than
 * handed to the system. No template: no address.
 */
export function buildAskUrl(template: string | undefined, text: string): AskUrl | null {
  if (!template) return null;
  const address = template.replace('{query}', () => percentEncode(text));
  let parsed: URL;
  try {
    parsed = new URL(address);
  } catch {
    return { refused: `not an address: ${address}` };
  }
  if (parsed.protocol !== 'https:') return { refused: `not an https address: ${address}` };
  return { url: address };
}
