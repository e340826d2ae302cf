// Access expiry as the person picks it: a local calendar day (YYYY-MM-DD), which ends at the
// last millisecond of that day in local time; the presets count from today at noon, so that
// no daylight-saving change moves them to another day.

export type ExpiryPreset = "none" | "d7" | "d14" | "d30" | "d90" | "m6" | "m12" | "m18" | "m24" | "custom";
export const EXPIRY_PRESETS: readonly ExpiryPreset[] = ["none", "d7", "d14", "d30", "d90", "m6", "m12", "m18", "m24", "custom"];

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const pad = (n: number, width = 2) => String(n).padStart(width, "0");
const localDate = (date: Date) => `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

// The end of the named local day as an ISO time, or null for an empty or unreadable text.
export function parseAccessExpiry(text: string): string | null {
  const match = DAY.exec(text.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const end = new Date(year, month - 1, day, 23, 59, 59, 999);
  if (end.getFullYear() !== year || end.getMonth() !== month - 1 || end.getDate() !== day) return null;
  return end.toISOString();
}

export const isInvalidAccessExpiry = (text: string) => text.trim() !== "" && parseAccessExpiry(text) === null;

export function accessExpiryText(time: string | null | undefined): string {
  if (!time) return "";
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? "" : localDate(date);
}

// The local day a preset gives, counted from `today`.
export function presetExpiry(preset: Exclude<ExpiryPreset, "none" | "custom">, today: Date): string {
  const noon = new Date(today.getFullYear(), today.getMonth(), today.getDate(), 12);
  const count = Number(preset.slice(1));
  if (preset.startsWith("d")) {
    noon.setDate(noon.getDate() + count);
    return localDate(noon);
  }
  const target = new Date(noon.getFullYear(), noon.getMonth() + count, 1, 12);
  const lastDay = new Date(target.getFullYear(), target.getMonth() + 1, 0, 12).getDate();
  target.setDate(Math.min(noon.getDate(), lastDay));
  return localDate(target);
}

// What the select shows: the preset last chosen while the value is still its day, else
// "Custom date…" for any value, else "No expiry".
export function shownPreset(value: string, lastPreset: ExpiryPreset | null, today: Date): ExpiryPreset {
  if (lastPreset && lastPreset !== "none" && lastPreset !== "custom" && presetExpiry(lastPreset, today) === value) return lastPreset;
  return value !== "" || lastPreset === "custom" ? "custom" : "none";
}
