import { useEffect, useMemo, useState } from 'react';
import { useParams } from 'react-router';
import { useSettings } from '../../shared/settings/SettingsProvider';
import { emptyToolboxMessage, parsePinnedIds, toolboxCards } from './toolboxCards';
import { ToolboxSubnav, TOOL_SEARCH_EVENT } from './ToolboxSubnav';
import subNav from '../layout/SubNav.module.css';
import styles from './ToolboxPage.module.css';
import { ToolCard } from './ToolCard';
import { useTools } from './ToolsProvider';

/** The tool catalogue as cards under folder tabs, with pins and a search. */
export function ToolboxPage() {
  const { category } = useParams();
  const { tools } = useTools();
  const { settings } = useSettings();
  const [search, setSearch] = useState('');
  const pinnedText = settings.TOOLBOX_PINNED ?? '[]';
  const pinnedIds = useMemo(() => parsePinnedIds(pinnedText), [pinnedText]);

  useEffect(() => {
    const onSearch = (event: Event) => {
      const query = (event as CustomEvent<{ query?: unknown } | null>).detail?.query;
      setSearch(query === undefined || query === null ? '' : String(query));
    };
    window.addEventListener(TOOL_SEARCH_EVENT, onSearch);
    return () => window.removeEventListener(TOOL_SEARCH_EVENT, onSearch);
  }, []);

  const cards = useMemo(() => toolboxCards(tools, category, pinnedIds, search), [tools, category, pinnedIds, search]);

  return (
    <div className={styles.toolboxContainer}>
      <div className={subNav.subNavBar}>
        <ToolboxSubnav pinnedIds={pinnedIds} />
      </div>
      <div className={styles.toolboxGrid}>
        {cards.length > 0 ? (
          cards.map((item) => <ToolCard key={item.id} item={item} />)
        ) : (
          <p className={styles.emptyMessage}>{emptyToolboxMessage(search)}</p>
        )}
      </div>
    </div>
  );
}
