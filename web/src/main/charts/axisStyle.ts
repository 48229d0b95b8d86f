// The bar and line charts draw their grid, axes and tooltip in the theme's colours.

export const GRID_PROPS = { strokeDasharray: '3 3', stroke: 'var(--grid-border)' };

export const AXIS_PROPS = { stroke: 'var(--canvas-contrast)', tick: { fill: 'var(--canvas-contrast)' } };

export const TOOLTIP_PROPS = {
  contentStyle: {
    background: 'var(--canvas-secondary)',
    border: '1px solid var(--border-color)',
    color: 'var(--canvas-contrast)',
  },
  labelStyle: { color: 'var(--canvas-contrast)' },
  itemStyle: { color: 'var(--canvas-contrast)' },
};
