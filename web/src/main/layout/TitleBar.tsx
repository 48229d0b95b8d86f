import { Settings } from 'lucide-react';
import { NavLink, useLocation } from 'react-router';
import menuLogo from '../../assets/menuLogo.svg';
import { NAV_LINKS } from '../routing/navigation';
import styles from './TitleBar.module.css';

/** Active on its target and below it, compared without regard to case. */
function isActivePath(pathname: string, target: string): boolean {
  const path = pathname.toLowerCase();
  const to = target.toLowerCase();
  return path === to || path.startsWith(`${to}/`);
}

/** The frameless main window's title row: brand, main navigation, settings. */
export function TitleBar() {
  const { pathname } = useLocation();
  return (
    <header className={styles.navigationContainer}>
      <div className={styles.titleRow}>
        <div className={styles.leftBlock}>
          <img src={menuLogo} alt="Kestrune Logo" className={styles.logo} />
          <span className={styles.brandText}>Kestrune</span>
        </div>
        <div className={styles.centerBlock}>
          <nav className={styles.mainNav} aria-label="Main navigation">
            {NAV_LINKS.map(({ to, label }) => {
              const active = isActivePath(pathname, to);
              return (
                <NavLink
                  key={to}
                  to={to}
                  className={active ? `${styles.navLink} ${styles.navLinkActive}` : styles.navLink}
                  aria-current={active ? 'page' : undefined}
                >
                  {label}
                </NavLink>
              );
            })}
          </nav>
        </div>
        <div className={styles.rightBlock}>
          <NavLink to="/settings" className={styles.iconLink} aria-label="Settings" title="Settings">
            <Settings size={16} aria-hidden />
          </NavLink>
        </div>
      </div>
    </header>
  );
}
