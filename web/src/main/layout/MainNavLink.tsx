import { Link, useLocation } from 'react-router';
import styles from './TitleBar.module.css';

/** Active on its target and below it, compared without regard to case. */
export function isActivePath(pathname: string, target: string): boolean {
  const path = pathname.toLowerCase();
  const to = target.toLowerCase();
  return path === to || path.startsWith(`${to}/`);
}

export function MainNavLink({ to, label }: { to: string; label: string }) {
  const { pathname } = useLocation();
  const active = isActivePath(pathname, to);
  return (
    <Link
      to={to}
      className={active ? `${styles.navLink} ${styles.navLinkActive}` : styles.navLink}
      aria-current={active ? 'page' : undefined}
    >
      {label}
    </Link>
  );
}
