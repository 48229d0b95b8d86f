import { invoke, type InvokeArgs } from './bridge';

/**
 * For the reads that feed lists (table, column, chart and alert queries): never
 * rejects. A failed call writes one line "[IPC:Error] <what> failed:" with the
 * error and yields an empty list; a null or missing result is an empty list too.
 */
export async function invokeList<T>(command: string, args: InvokeArgs, what: string): Promise<T[]> {
  try {
    const result = await invoke<T[] | null | undefined>(command, args);
    return result ?? [];
  } catch (error) {
    console.error(`[IPC:Error] ${what} failed:`, error);
    return [];
  }
}
