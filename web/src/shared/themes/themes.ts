import { THEME_LIST } from './themeList';
import type { ThemeDefinition, ThemeOption } from './themeTypes';
import { THEME_VARIABLES } from './themeVariables';

export const DEFAULT_THEME_ID = 'tobik-blue-light';
export const FEATURED_THEME_IDS = ['tobik-blue-light', 'tobik-blue-dark'] as const;

export const THEMES: Readonly<Record<string, ThemeDefinition>> = Object.fromEntries(
  THEME_LIST.map((theme) => [theme.id, theme]),
);

function findTheme(id: string | null | undefined): ThemeDefinition | undefined {
  return id != null && Object.hasOwn(THEMES, id) ? THEMES[id] : undefined;
}

/** The dropdown order: the featured themes first, then the others by label. */
function buildThemeOptions(): ThemeOption[] {
  const featured = FEATURED_THEME_IDS.map(findTheme).filter((t): t is ThemeDefinition => t !== undefined);
  const others = THEME_LIST.filter((t) => !featured.includes(t)).sort((a, b) => a.label.localeCompare(b.label));
  return [...featured, ...others].map((t) => ({
    label: t.label,
    value: t.id,
    canvas: t.colors.canvas,
    canvasText: t.colors.canvasText,
  }));
}

export const THEME_OPTIONS: readonly ThemeOption[] = buildThemeOptions();

/**
 * Writes all 66 theme variables onto the root element. An unknown or missing id
 * gets the default theme's colours, while data-theme still shows what was asked for.
 */
export function applyTheme(id?: string | null, root: HTMLElement = document.documentElement): void {
  const theme = findTheme(id) ?? THEMES[DEFAULT_THEME_ID];
  if (id != null) root.setAttribute('data-theme', id);
  else root.removeAttribute('data-theme');
  for (const [name, variable, fixed] of THEME_VARIABLES) {
    root.style.setProperty(variable, name === null ? fixed : theme.colors[name]);
  }
}
