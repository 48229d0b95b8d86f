import { useQuery } from '@tanstack/react-query';
import { useMemo, type ReactNode } from 'react';
import { invoke } from '../../shared/bridge';
import { createProviderContext } from '../../shared/providerContext';
import { fetchToolboxItems } from './fetchToolboxItems';
import type { CommandOutput, ToolEntry } from './toolEntry';

export interface ToolsValue {
  /** The catalogue; empty until the first answer arrives. */
  tools: ToolEntry[];
  runTool(command: string, toolType: string): Promise<CommandOutput>;
}

const [ToolsContext, useTools] = createProviderContext<ToolsValue>('useTools', 'ToolsProvider');
export { useTools };

/** Starts a catalogue entry; a refused launch rejects with an error carrying the back end's text. */
export async function runTool(command: string, toolType: string): Promise<CommandOutput> {
  try {
    return await invoke<CommandOutput>('run_tool_command', { raw: command, toolType });
  } catch (failure) {
    const text =
      typeof failure === 'string' ? failure : ((failure as { message?: unknown } | null)?.message ?? 'unknown error');
    throw new Error(String(text));
  }
}

/** The window's tool catalogue, fetched once at start and again every 30 s. */
export function ToolsProvider({ children }: { children: ReactNode }) {
  const { data } = useQuery({
    queryKey: ['tools'],
    queryFn: fetchToolboxItems,
    refetchOnWindowFocus: false,
    refetchOnMount: false,
    retry: 1,
  });
  const value = useMemo<ToolsValue>(() => ({ tools: data ?? [], runTool }), [data]);
  return <ToolsContext.Provider value={value}>{children}</ToolsContext.Provider>;
}
