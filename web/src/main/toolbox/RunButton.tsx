import styles from './ToolCard.module.css';
import { useRunCommand } from './useRunCommand';

export function RunButton({ command, type_, title }: { command: string; type_: string; title: string }) {
  const { handleClick, isPending } = useRunCommand(command, type_);
  return (
    <button
      type="button"
      className={styles.runBtn}
      disabled={isPending}
      aria-label={`Run ${title}`}
      onClick={() => void handleClick()}
    >
      {isPending ? 'Launching...' : '\u25B6 Run'}
    </button>
  );
}
