// The stored theme preference applied to the root, as the page's bootstrap does before the
// first paint, and followed while it is "system".
import { safeStorage, type KeyValueStorage } from "../stores/storage";
import { palette, type PresetId } from "../theme/palette";

const APPEARANCE: Readonly<Record<string, "light" | "dark">> = { light: "light", graphite: "dark", slate: "dark" };
const OLDER: Readonly<Record<string, string>> = { dark: "graphite", light: "light", system: "system" };
export const THEME_KEY = "vantorel.theme.v2";
export const OLDER_THEME_KEY = "vantorel.theme.v1";

const has = (table: Readonly<Record<string, string>>, key: string | null): key is string =>
  key !== null && Object.prototype.hasOwnProperty.call(table, key);

export function themePreference(storage: KeyValueStorage): string {
  const current = storage.getItem(THEME_KEY);
  if (current === "system" || has(APPEARANCE, current)) return current;
  const older = storage.getItem(OLDER_THEME_KEY);
  return has(OLDER, older) ? OLDER[older] : "system";
}

export function presetFor(preference: string, prefersLight: boolean): string {
  if (preference !== "system") return preference;
  return prefersLight ? "light" : "graphite";
}

export function applyTheme(root: HTMLElement, preference: string, prefersLight: boolean) {
  const preset = presetFor(preference, prefersLight);
  const appearance = APPEARANCE[preset] ?? "dark";
  root.setAttribute("data-theme", appearance);
  root.setAttribute("data-preset", preset);
  root.dataset.themePreference = preference;
  root.style.colorScheme = appearance;
  const background = palette[preset as PresetId]?.bg;
  if (!background) return;
  for (const meta of root.ownerDocument.querySelectorAll('meta[name="theme-color"]')) meta.setAttribute("content", background);
}

// Applies the stored preference and follows the system while it says "system"; answers the
// function that stops following.
export function followTheme(root: HTMLElement = document.documentElement, storage: KeyValueStorage = safeStorage()): () => void {
  const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: light)") : null;
  const apply = () => applyTheme(root, themePreference(storage), query?.matches ?? false);
  apply();
  const onChange = () => { if (themePreference(storage) === "system") apply(); };
  const onPreference = () => apply();
  query?.addEventListener("change", onChange);
  window.addEventListener("vantorel-theme-changed", onPreference);
  return () => {
    query?.removeEventListener("change", onChange);
    window.removeEventListener("vantorel-theme-changed", onPreference);
  };
}
