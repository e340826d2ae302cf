// The colours for code outside the style sheet (theme-color entries, theme swatches), one record
// per preset under the palette keys of the design tokens.
import { colourTokens } from "./tokens.mjs";

export type PresetId = "graphite" | "slate" | "light";
export type PaletteRecord = Readonly<Record<string, string>>;

function paletteOf(column: 2 | 3 | 4): PaletteRecord {
  const record: Record<string, string> = {};
  for (const row of colourTokens) {
    const key = row[1];
    if (key !== null) record[key] = row[column] as string;
  }
  return Object.freeze(record);
}

export const palette: Readonly<Record<PresetId, PaletteRecord>> = Object.freeze({
  graphite: paletteOf(2),
  slate: paletteOf(3),
  light: paletteOf(4),
});
