import type { MouseEvent } from 'react';
import { NAV_LINKS } from '../routing/navigation';
import { AppMenu } from './AppMenu';
import { MainNavLink } from './MainNavLink';
import styles from './TitleBar.module.css';
import { toggleMaximize } from './windowCommands';
import { WindowControls } from './WindowControls';

// Only the element that received the double-click counts: the labelled ones
// (the navigation, the window buttons) keep it for themselves. On the drag
// region itself the host window toggles maximize (as a system caption does),
// so the page leaves it alone there rather than toggling a second time.
function onRowDoubleClick(event: MouseEvent) {
  const target = event.target as Element;
  if (target.getAttribute('aria-label')) return;
  if (getComputedStyle(target).getPropertyValue('--app-region').trim() === 'drag') return;
  void toggleMaximize();
}

/** The frameless main window's title row: menu, main navigation, window buttons. */
export function TitleBar() {
  return (
    <header className={styles.navigationContainer}>
      <div className={styles.titleRow} onDoubleClick={onRowDoubleClick}>
        <div className={styles.leftBlock}>
          <AppMenu />
        </div>
        <div className={styles.centerBlock}>
          <nav className={styles.mainNav} aria-label="Main navigation">
            {NAV_LINKS.map(({ to, label }) => (
              <MainNavLink key={to} to={to} label={label} />
            ))}
          </nav>
        </div>
        <div className={styles.rightBlock}>
          <WindowControls />
        </div>
      </div>
    </header>
  );
}
