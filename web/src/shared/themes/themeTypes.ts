import type { ThemeColorName } from './themeVariables';

export type ThemeColors = Record<ThemeColorName, string>;

export interface ThemeDefinition {
  id: string;
  label: string;
  colors: ThemeColors;
}

export interface ThemeOption {
  label: string;
  value: string;
  canvas: string;
  canvasText: string;
}
