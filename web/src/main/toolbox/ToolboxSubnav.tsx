import { Search, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { NavLink } from 'react-router';
import styles from '../layout/SubNav.module.css';
import { subPageLinks, type NavLinkEntry } from '../routing/navigation';
import { CategoryIcon } from './CategoryIcon';

export const TOOL_SEARCH_EVENT = 'tool:search';

function sendSearch(query: string) {
  window.dispatchEvent(new CustomEvent(TOOL_SEARCH_EVENT, { detail: { query } }));
}

/** The tabs of the toolbox: All, Pinned while something is pinned, then the categories. */
export function toolboxTabs(pinnedIds: readonly string[]): (NavLinkEntry & { pinned?: boolean })[] {
  const [all, ...categories] = subPageLinks('/toolbox');
  return pinnedIds.length > 0 ? [all, { to: '/toolbox/pinned', label: 'Pinned', pinned: true }, ...categories] : [all, ...categories];
}

function ToolboxTabLink({ to, label, pinned }: NavLinkEntry & { pinned?: boolean }) {
  const segment = to.slice(to.lastIndexOf('/') + 1);
  return (
    <NavLink
      to={to}
      className={({ isActive }) =>
        [styles.folderTab, isActive && styles.folderTabActive, pinned && styles.folderTabPinned].filter(Boolean).join(' ')
      }
    >
      <CategoryIcon category={segment} className={styles.subNavIcon} />
      {label}
    </NavLink>
  );
}

export function ToolboxSubnav({ pinnedIds }: { pinnedIds: readonly string[] }) {
  const [searchOpen, setSearchOpen] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const toggleSearch = () => {
    const opening = !searchOpen;
    setSearchOpen(opening);
    sendSearch('');
    if (opening) setTimeout(() => field.current?.focus(), 50);
  };

  return (
    <div className={styles.toolboxSubnavWrapper}>
      <nav className={styles.dataSubNav} aria-label="Toolbox navigation">
        {toolboxTabs(pinnedIds).map((tab) => (
          <ToolboxTabLink key={tab.to} {...tab} />
        ))}
        <button
          type="button"
          className={styles.toolSearchButton}
          aria-label={searchOpen ? 'Close toolbox search' : 'Open toolbox search'}
          onClick={toggleSearch}
        >
          {searchOpen ? <X size={16} aria-hidden /> : <Search size={16} aria-hidden />}
        </button>
      </nav>
      {searchOpen && (
        <div className={styles.toolSearchContainer}>
          <input
            ref={field}
            type="search"
            className={styles.toolSearchInput}
            placeholder="Search toolbox..."
            aria-label="Search toolbox"
            onChange={(event) => sendSearch(event.target.value)}
          />
        </div>
      )}
    </div>
  );
}
