import { useEffect } from 'react';
import { useSettings } from './settings/SettingsProvider';
import { applyTheme } from './themes/themes';

/** Renders nothing; applies the theme named by the preference "THEME" whenever it changes. */
export function ThemeWatcher() {
  const theme = useSettings().settings.THEME;
  useEffect(() => {
    applyTheme(theme);
  }, [theme]);
  return null;
}
