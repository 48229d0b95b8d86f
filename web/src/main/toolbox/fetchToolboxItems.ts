import { invoke } from '../../shared/bridge';
import type { ToolEntry } from './toolEntry';

/** The catalogue as a list, whatever shape the answer has: a list, a JSON text, nothing or one value. */
export async function fetchToolboxItems(): Promise<ToolEntry[]> {
  const answer = await invoke<unknown>('get_all_toolbox_items');
  return asList(answer) as ToolEntry[];
}

function asList(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  if (answer === null || answer === undefined) return [];
  if (typeof answer === 'string') {
    try {
      return asList(JSON.parse(answer));
    } catch {
      return [answer];
    }
  }
  return [answer];
}
