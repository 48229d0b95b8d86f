import { FileText } from 'lucide-react';
import { openUrl } from '../../shared/bridge';
import styles from './ToolCard.module.css';

/** The web search for a tool's documentation. */
export function docsSearchUrl(title: string, command: string): string {
  return `https://www.bing.com/search?q=${encodeURIComponent(`${title} ${command} docs`)}`;
}

// The shell opens nothing for a window a script asks for, so the search goes
// to the user's browser through the opener, as every other outside page does.
export function DocsButton({ title, command }: { title: string; command: string }) {
  return (
    <button
      type="button"
      className={styles.iconBtn}
      aria-label={`Open docs for ${title}`}
      title={`Docs for ${title}`}
      onClick={() => void openUrl(docsSearchUrl(title, command)).catch((error) => console.error('[Docs] open failed:', error))}
    >
      <FileText size={16} aria-hidden />
    </button>
  );
}
