/** Nine theme colours, repeated: element 0 and element 9 both take the first. */
export function paletteColor(index: number): string {
  return `var(--chart-color-${(index % 9) + 1})`;
}
