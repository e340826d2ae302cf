// The theme cards: which preset each shows, and choosing one (stored under both keys, applied at
// once, announced to the page).
import { applyTheme, OLDER_THEME_KEY, presetFor, THEME_KEY } from "../../kit/theme";
import type { KeyValueStorage } from "../../stores/storage";
import { palette, type PresetId } from "../../theme/palette";

export type ThemeChoice = "light" | "graphite" | "slate" | "system";
export const THEME_CHOICES: readonly ThemeChoice[] = ["light", "graphite", "slate", "system"];
export const THEME_EVENT = "vantorel-theme-changed";

const APPEARANCE: Readonly<Record<PresetId, "light" | "dark">> = { light: "light", graphite: "dark", slate: "dark" };

// The three swatches: background, subtle background, accent; "system" shows what it gives now.
export function swatchesFor(choice: ThemeChoice, prefersLight: boolean): [string, string, string] {
  const record = palette[presetFor(choice, prefersLight) as PresetId];
  return [record.bg, record.bgSubtle, record.accent];
}

export function chooseTheme(choice: ThemeChoice, storage: KeyValueStorage, root: HTMLElement, prefersLight: boolean) {
  storage.setItem(THEME_KEY, choice);
  storage.setItem(OLDER_THEME_KEY, choice === "system" ? "system" : APPEARANCE[choice]);
  applyTheme(root, choice, prefersLight);
  window.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: choice }));
}
