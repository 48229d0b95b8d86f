import { useEffect, useRef, useState } from 'react';
import { useTools } from './ToolsProvider';

const PENDING_MS = 5000;

/**
 * Launches a catalogue entry's command with its own kind. The button stays
 * pending for five seconds after the call settled, success or not; a click
 * while pending does nothing.
 */
export function useRunCommand(command: string, type_: string) {
  const { runTool } = useTools();
  const [isPending, setPending] = useState(false);
  const pending = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const handleClick = async () => {
    if (pending.current) return;
    pending.current = true;
    setPending(true);
    try {
      await runTool(command, type_);
    } catch (error) {
      console.error('[RunCommand] Execution failed:', error);
    }
    timer.current = setTimeout(() => {
      pending.current = false;
      setPending(false);
    }, PENDING_MS);
  };

  return { handleClick, isPending };
}
