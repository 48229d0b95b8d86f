import { CodeXml, MessageCircleMore, Palette, Rocket, Settings, type LucideIcon } from 'lucide-react';
import type { KeyboardEvent } from 'react';
import { SETTINGS_SECTIONS, type SettingsSectionId } from '../../shared/settings/settingDefinitions';
import styles from './SettingsPage.module.css';

const SECTION_ICONS: Record<SettingsSectionId, LucideIcon> = {
  appearance: Palette,
  startup: Rocket,
  prompts: MessageCircleMore,
  advanced: Settings,
  devtools: CodeXml,
};

interface SettingsSidebarProps {
  active: string;
  onSelect(id: SettingsSectionId): void;
}

/** Every section, also those the filter has emptied; choosing one scrolls to it. */
export function SettingsSidebar({ active, onSelect }: SettingsSidebarProps) {
  return (
    <aside className={styles.sidebar}>
      <div className={styles.sidebarHeader}>Categories</div>
      <ul className={styles.categoryList}>
        {SETTINGS_SECTIONS.map(({ id, title }) => {
          const Icon = SECTION_ICONS[id];
          const isActive = id === active;
          const onKeyDown = (event: KeyboardEvent) => {
            if (event.key !== 'Enter' && event.key !== ' ') return;
            event.preventDefault();
            onSelect(id);
          };
          return (
            <li
              key={id}
              role="button"
              tabIndex={0}
              aria-current={isActive ? 'true' : undefined}
              className={isActive ? `${styles.categoryItem} ${styles.activeCategory}` : styles.categoryItem}
              onClick={() => onSelect(id)}
              onKeyDown={onKeyDown}
            >
              <Icon size={20} aria-hidden />
              <span>{title}</span>
            </li>
          );
        })}
      </ul>
    </aside>
  );
}
