import { NavLink } from 'react-router';
import { subPageLinks } from '../routing/navigation';
import styles from './AreaPlaceholder.module.css';
import type { ReactNode } from 'react';

interface AreaPlaceholderProps {
  title: string;
  /** The area's base path, for its row of sub-page links. */
  base?: string;
  children?: ReactNode;
}

/** Stands in for an area whose page is not built yet; keeps its sub-page links working. */
export function AreaPlaceholder({ title, base, children }: AreaPlaceholderProps) {
  const links = base ? subPageLinks(base) : [];
  return (
    <section className={styles.area}>
      <h1 className={styles.title}>{title}</h1>
      {links.length > 0 && (
        <nav className={styles.tabs} aria-label={`${title} pages`}>
          {links.map((link) => (
            <NavLink key={link.to} to={link.to} className={({ isActive }) => (isActive ? styles.tabActive : styles.tab)}>
              {link.label}
            </NavLink>
          ))}
        </nav>
      )}
      {children}
      <p className={styles.note}>This page is not available yet.</p>
    </section>
  );
}
