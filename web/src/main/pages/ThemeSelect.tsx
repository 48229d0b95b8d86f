import { useSettings } from '../../shared/settings/SettingsProvider';
import { DEFAULT_THEME_ID, THEME_OPTIONS } from '../../shared/themes/themes';
import styles from './ThemeSelect.module.css';

/** Chooses the preference "THEME"; the watcher recolours once the write has succeeded. */
export function ThemeSelect() {
  const { settings, setSetting } = useSettings();
  return (
    <label className={styles.field}>
      <span>Theme</span>
      <select
        className={styles.select}
        value={settings.THEME ?? DEFAULT_THEME_ID}
        onChange={(event) => void setSetting('THEME', event.target.value)}
      >
        {THEME_OPTIONS.map((option) => (
          <option key={option.value} value={option.value} style={{ background: option.canvas, color: option.canvasText }}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}
