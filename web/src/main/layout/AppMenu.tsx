import { ChevronDown, ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import menuLogo from '../../assets/menuLogo.svg';
import { invoke, openUrl } from '../../shared/bridge';
import { useAuthentication } from '../auth/AuthenticationProvider';
import styles from './AppMenu.module.css';
import { appMenuEntries, type MenuAction, type MenuEntry } from './appMenuEntries';
import { DOCUMENTATION_URL, WEBSITE_URL } from './makerLinks';

/** Logo, brand word and the application's drop-down menu. */
export function AppMenu() {
  const { authState, start, logout } = useAuthentication();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [submenuOpen, setSubmenuOpen] = useState(false);
  const container = useRef<HTMLDivElement>(null);

  const close = () => {
    setOpen(false);
    setSubmenuOpen(false);
  };

  // A press (not a click) outside the button and the drop-down closes the menu.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!container.current?.contains(event.target as Node)) close();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const run = (action: MenuAction) => {
    switch (action) {
      case 'documentation':
        void openUrl(DOCUMENTATION_URL);
        break;
      case 'website':
        void openUrl(WEBSITE_URL);
        break;
      case 'profile':
        navigate('/profile');
        break;
      case 'settings':
        navigate('/settings');
        break;
      case 'logout':
        logout();
        break;
      case 'login':
        start();
        break;
      case 'quit':
        void invoke('exit_app');
        return;
    }
    close();
  };

  const renderEntry = (entry: MenuEntry, index: number) => {
    if (entry.kind === 'divider') return <div key={index} className={styles.menuDivider} role="separator" />;
    const Icon = entry.icon;
    if (entry.kind === 'submenu') {
      return (
        <div
          key={entry.label}
          className={styles.appMenuSubmenu}
          onMouseEnter={() => setSubmenuOpen(true)}
          onMouseLeave={() => setSubmenuOpen(false)}
        >
          <button type="button" className={styles.appMenuItem} aria-expanded={submenuOpen}>
            <Icon size={16} aria-hidden />
            {entry.label}
            <ChevronRight size={16} className={styles.submenuArrow} aria-hidden />
          </button>
          {submenuOpen && <div className={styles.submenuDropdown}>{entry.entries.map(renderEntry)}</div>}
        </div>
      );
    }
    const quit = entry.action === 'quit';
    return (
      <button
        key={entry.label}
        type="button"
        className={quit ? `${styles.appMenuItem} ${styles.quitItem}` : styles.appMenuItem}
        disabled={entry.disabled}
        onClick={entry.action ? () => run(entry.action!) : undefined}
      >
        <Icon size={16} aria-hidden />
        {entry.label}
      </button>
    );
  };

  return (
    <div className={styles.appMenuContainer} ref={container}>
      <button
        type="button"
        className={styles.appMenuButton}
        aria-expanded={open}
        aria-haspopup="true"
        onClick={() => (open ? close() : setOpen(true))}
      >
        <img src={menuLogo} alt="Kestrune Logo" className={styles.logo} />
        <span className={styles.brandText}>Kestrune</span>
        <ChevronDown size={14} className={styles.menuChevron} aria-hidden />
      </button>
      {open && <div className={styles.appMenuDropdown}>{appMenuEntries(authState).map(renderEntry)}</div>}
    </div>
  );
}
