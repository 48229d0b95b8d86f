import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useParams, useSearchParams } from 'react-router';
import { SETTING_DEFINITIONS } from '../../shared/settings/settingDefinitions';
import pageStyles from '../pages/PageContainer.module.css';
import { SettingRow } from './SettingRow';
import { SettingsSidebar } from './SettingsSidebar';
import styles from './SettingsPage.module.css';
import { visibleSections } from './settingsFilter';

const REQUESTED_SCROLL_MS = 900;
const sectionElement = (id: string) => document.getElementById(`settings-section-${id}`);

/** Every preference of the settings table in its sections, with a word filter kept in the address as "q". */
export function SettingsPage() {
  const { page } = useParams();
  const [params, setParams] = useSearchParams();
  const q = params.get('q') ?? '';
  const [typed, setTyped] = useState(q);
  const [active, setActive] = useState(page ?? '');
  const panel = useRef<HTMLDivElement>(null);
  const requested = useRef(false);
  const requestTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const sections = useMemo(() => visibleSections(q), [q]);
  const drawn = useRef(sections);
  drawn.current = sections;

  // A "q" that arrives by history or with the address shows in the box.
  useEffect(() => {
    setTyped((current) => (current.trim() === q ? current : q));
  }, [q]);

  const onType = (text: string) => {
    setTyped(text);
    const trimmed = text.trim();
    if (trimmed === q) return;
    const next = new URLSearchParams(params);
    if (trimmed) next.set('q', trimmed);
    else next.delete('q');
    setParams(next);
  };

  // Scrolls the panel so that the section's heading sits 8 px below its top;
  // for the next 900 ms the scroll spy leaves the highlight alone.
  const scrollToSection = useCallback((id: string) => {
    setActive(id);
    const section = sectionElement(id);
    const box = panel.current;
    if (!section || !box) return;
    requested.current = true;
    clearTimeout(requestTimer.current);
    requestTimer.current = setTimeout(() => (requested.current = false), REQUESTED_SCROLL_MS);
    const heading = section.querySelector('h2') ?? section;
    const top = heading.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop - 8;
    box.scrollTo?.({ top, behavior: 'smooth' });
  }, []);

  useEffect(() => {
    if (page) scrollToSection(page);
  }, [page, scrollToSection]);

  // The highlight follows the last section whose top has passed 35% of the panel's height.
  const spy = useCallback(() => {
    const box = panel.current;
    if (requested.current || !box) return;
    const line = box.clientHeight * 0.35;
    const panelTop = box.getBoundingClientRect().top;
    let found: string | undefined;
    for (const { id } of drawn.current) {
      const section = sectionElement(id);
      if (section && section.getBoundingClientRect().top - panelTop <= line) found = id;
    }
    found ??= drawn.current[0]?.id;
    if (found) setActive(found);
  }, []);

  useEffect(() => {
    const box = panel.current;
    if (!box) return;
    box.addEventListener('scroll', spy, { passive: true });
    spy();
    return () => {
      box.removeEventListener('scroll', spy);
      clearTimeout(requestTimer.current);
    };
  }, [spy]);

  useEffect(spy, [q, spy]);

  return (
    <div className={`${pageStyles.container} ${styles.container}`}>
      <div className={`${styles.content} ${styles.unifiedContent}`}>
        <SettingsSidebar active={active} onSelect={scrollToSection} />
        <div className={styles.mainColumn}>
          <div className={styles.headerRow}>
            <h1 className={styles.header}>Settings</h1>
            <div className={styles.searchWrapper}>
              <input
                className={styles.searchInput}
                type="search"
                aria-label="Search settings"
                placeholder="Filter settings..."
                value={typed}
                onChange={(event) => onType(event.target.value)}
              />
            </div>
          </div>
          <div className={styles.mainPanel} ref={panel}>
            <div className={styles.settingsList}>
              {sections.map((section) => (
                <section key={section.id} id={`settings-section-${section.id}`} className={styles.section}>
                  <h2 className={styles.sectionHeader}>{section.title}</h2>
                  {section.keys.map((key) => (
                    <SettingRow key={key} settingKey={key} definition={SETTING_DEFINITIONS[key]} />
                  ))}
                </section>
              ))}
              {sections.length === 0 && (
                <p className={styles.noResults}>{q ? `No settings found matching "${q}"` : 'No settings available.'}</p>
              )}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
