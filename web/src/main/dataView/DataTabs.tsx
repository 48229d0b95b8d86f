import { NavLink } from 'react-router';
import styles from '../layout/SubNav.module.css';

const TABS = [
  { to: '/data/EVENT_LOGS', label: 'Events' },
  { to: '/data/DEVICE_DRIVERS', label: 'Drivers' },
  { to: '/data/SERVICE_INFO', label: 'Services' },
  { to: '/data/STARTUP_APPS', label: 'Startups' },
  { to: '/data/TASK_INFO', label: 'Tasks' },
];

/** One folder tab per collected table, with fixed captions. */
export function DataTabs() {
  return (
    <nav className={styles.dataSubNav} aria-label="Data navigation">
      {TABS.map((tab) => (
        <NavLink key={tab.to} to={tab.to}
          className={({ isActive }) => (isActive ? `${styles.folderTab} ${styles.folderTabActive}` : styles.folderTab)}>
          {tab.label}
        </NavLink>
      ))}
    </nav>
  );
}
