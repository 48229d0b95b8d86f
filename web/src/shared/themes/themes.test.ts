import { describe, expect, it } from 'vitest';
import { THEME_LIST } from './themeList';
import { applyTheme, DEFAULT_THEME_ID, THEME_OPTIONS, THEMES } from './themes';
import type { ThemeColors } from './themeTypes';
import { THEME_VARIABLES } from './themeVariables';

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const v = parseInt(hex.slice(i, i + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const colourNames = THEME_VARIABLES.flatMap(([name]) => (name === null ? [] : [name]));

describe('theme data', () => {
  it('has eleven themes in their fixed order, each with all 64 colours in CSS form', () => {
    expect(THEME_LIST.map((t) => t.id)).toEqual([
      'tobik-blue-light', 'tobik-blue-dark', 'default-light', 'default-dark', 'solarized', 'blue-dark',
      'red-dark', 'red-light', 'green-dark', 'magenta-dark', 'yellow-dark',
    ]);
    expect(THEME_VARIABLES).toHaveLength(66);
    expect(colourNames).toHaveLength(64);
    for (const theme of THEME_LIST) {
      expect(Object.keys(theme.colors)).toEqual(colourNames);
      for (const name of colourNames) {
        const value = theme.colors[name];
        if (name === 'overlayBackground' || name === 'shadowColor') {
          expect(value, `${theme.id}.${name}`).toMatch(/^rgba\(\d+, \d+, \d+, [\d.]+\)$/);
        } else {
          expect(value, `${theme.id}.${name}`).toMatch(/^#[0-9A-F]{6}$/);
        }
      }
    }
  });

  it.each(THEME_LIST.map((t) => [t.id, t.colors] as const))('%s keeps the shared equalities', (_id, c) => {
    expect(c.canvasSecondaryText).toBe(c.canvasText);
    expect(c.inputText).toBe(c.canvasText);
    expect(c.gridHeaderText).toBe(c.navText);
    expect(c.gridBorder).toBe(c.border);
    expect(c.inputFocusBorder).toBe(c.borderStrong);
    expect(c.badgeBackground).toBe(c.accent);
    expect(c.badgeText).toBe(c.accentText);
  });

  it('keeps the given leading colours and palettes', () => {
    expect(THEMES['magenta-dark'].colors).toMatchObject({
      navBackground: '#150217', canvas: '#260429', accent: '#D946EF', error: '#F87171', chartColor9: '#F5D0FE',
    });
    expect(THEMES.solarized.colors.chartColor1).toBe('#004BFA');
    expect(THEMES['tobik-blue-dark'].colors.chartColor2).toBe('#69E141');
  });

  // Text on its background, for every pair whose colours this project chose
  // (the default theme and each theme's leading colours are given).
  const readablePairs: [keyof ThemeColors, keyof ThemeColors][] = [
    ['navText', 'navHover'], ['navText', 'navActive'],
    ['canvasText', 'canvasHover'], ['canvasSecondaryText', 'canvasSecondaryHover'],
    ['canvasTertiaryText', 'canvasTertiary'],
    ['gridText', 'gridBackground'], ['gridText', 'gridRowHover'], ['gridText', 'gridRowSelected'],
    ['gridHeaderText', 'gridHeaderBackground'],
    ['accentText', 'accentHover'], ['canvasText', 'accentMuted'],
    ['successText', 'success'], ['canvasText', 'successMuted'],
    ['warningText', 'warning'], ['canvasText', 'warningMuted'],
    ['errorText', 'error'], ['canvasText', 'errorMuted'],
    ['infoText', 'info'], ['canvasText', 'infoMuted'],
    ['inputText', 'inputBackground'], ['inputPlaceholder', 'inputBackground'],
    ['link', 'canvas'], ['linkHover', 'canvas'], ['tooltipText', 'tooltipBackground'],
  ];
  // Where a given text colour already falls short on its given background (the
  // sand theme's canvas text), a chosen background must be no worse than that.
  const givenBackground: Partial<Record<keyof ThemeColors, keyof ThemeColors>> = {
    canvasText: 'canvas', canvasSecondaryText: 'canvasSecondary', inputText: 'canvas', gridText: 'canvas',
    canvasTertiaryText: 'canvas', navText: 'navBackground', gridHeaderText: 'navBackground', accentText: 'accent',
  };
  const chosenThemes = THEME_LIST.filter((t) => t.id !== DEFAULT_THEME_ID);
  it.each(chosenThemes.map((t) => [t.id, t.colors] as const))('%s keeps text readable (WCAG AA, 4.5:1)', (_id, c) => {
    for (const [text, background] of readablePairs) {
      const base = givenBackground[text];
      const needed = base ? Math.min(4.5, contrast(c[text], c[base])) : 4.5;
      expect(contrast(c[text], c[background]), `${text} on ${background}`).toBeGreaterThanOrEqual(needed);
    }
  });
});

describe('THEME_OPTIONS', () => {
  it('lists the featured themes first, then the others by label', () => {
    expect(THEME_OPTIONS.map((o) => o.label)).toEqual([
      'Tobik Blue Light', 'Tobik Blue Dark', 'Cloud Gray', 'Desert Sand', 'Ember Gold', 'Jungle Green',
      'Midnight Blue', 'Obsidian Gray', 'Rose Red', 'Vampire Red', 'Void Magenta',
    ]);
    expect(THEME_OPTIONS[10]).toEqual({ label: 'Void Magenta', value: 'magenta-dark', canvas: '#260429', canvasText: '#FAE8FF' });
  });
});

describe('applyTheme', () => {
  it.each([
    ['a known id', 'magenta-dark', 'magenta-dark', '#260429'],
    ['an unknown id', 'no-such-theme', 'tobik-blue-light', '#F6F8FE'],
    ['no id', undefined, 'tobik-blue-light', '#F6F8FE'],
  ])('with %s writes all 66 variables of the right theme', (_case, id, themeId, canvas) => {
    const root = document.createElement('html');
    root.style.setProperty('--spacing-base', '0.5rem');
    applyTheme('red-dark', root);
    applyTheme(id, root);
    expect(root.style.getPropertyValue('--canvas-background')).toBe(canvas);
    for (const [name, variable, fixed] of THEME_VARIABLES) {
      const expected = name === null ? fixed : THEMES[themeId].colors[name];
      expect(root.style.getPropertyValue(variable), variable).toBe(expected);
    }
    expect(root.getAttribute('data-theme')).toBe(id ?? null);
    expect(root.style.getPropertyValue('--spacing-base')).toBe('0.5rem');
  });
});
