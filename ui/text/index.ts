// The text catalogue and the formatters. Every text the user sees is looked up here by dotted key
// ("clone.modeFull"); a missing key shows as itself, never as an empty string.
import enUS from "./en-US.json";

export type Catalogue = { readonly [name: string]: CatalogueValue };
export type CatalogueValue = string | readonly string[] | Catalogue;
export type Values = Readonly<Record<string, string | number | boolean | null | undefined>>;
export type Translate = (key: string, values?: Values) => string;

export const DEFAULT_LOCALE = "en-US";
const CATALOGUES: Readonly<Record<string, Catalogue>> = { "en-US": enUS };

function lookup(catalogue: Catalogue, key: string): CatalogueValue | undefined {
  let current: CatalogueValue | undefined = catalogue;
  for (const segment of key.split(".")) {
    if (typeof current !== "object" || current === null || Array.isArray(current)) return undefined;
    current = Object.prototype.hasOwnProperty.call(current, segment) ? (current as Catalogue)[segment] : undefined;
  }
  return current;
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

// One pass over the template: a value's own text is never scanned again, so a branch named
// "{count}" stays as it is.
export function fill(template: string, values?: Values): string {
  if (!values) return template;
  return template.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole);
}

export function createTranslator(catalogue: Catalogue) {
  const translate: Translate = (key, values) => {
    const found = lookup(catalogue, key);
    return fill(typeof found === "string" ? found : key, values);
  };
  const translateList = (key: string): string[] => {
    const found = lookup(catalogue, key);
    return Array.isArray(found) ? [...(found as readonly string[])] : [];
  };
  return { translate, translateList };
}

export function catalogueFor(locale: string = DEFAULT_LOCALE): Catalogue {
  return CATALOGUES[locale] ?? CATALOGUES[DEFAULT_LOCALE];
}

const defaultTranslator = createTranslator(catalogueFor());
export const translate: Translate = defaultTranslator.translate;
export const translateList = defaultTranslator.translateList;

const ENGLISH_RELATIVE: Readonly<Record<string, string>> = {
  "common.justNow": "just now",
  "common.minutesAgo": "{count}m ago",
  "common.hoursAgo": "{count}h ago",
  "common.yesterday": "yesterday",
  "common.daysAgo": "{count}d ago",
};
const english: Translate = (key, values) => fill(ENGLISH_RELATIVE[key] ?? key, values);

// `now` is for tests; the page passes nothing.
export function formatRelativeTime(time: string, t: Translate = english, now: number = Date.now()): string {
  const s = Math.max(0, Math.floor((now - Date.parse(time)) / 1000));
  if (s < 60) return t("common.justNow");
  const m = Math.floor(s / 60);
  if (m < 60) return t("common.minutesAgo", { count: m });
  const h = Math.floor(m / 60);
  if (h < 24) return t("common.hoursAgo", { count: h });
  const d = Math.floor(h / 24);
  if (d === 1) return t("common.yesterday");
  if (d < 30) return t("common.daysAgo", { count: d });
  return formatDate(time);
}

// Making a date formatter costs far more than using one, and a scrolled list formats a date per
// drawn row: one formatter per locale and style.
const formatters = new Map<string, Intl.DateTimeFormat>();
type DateStyle = "date" | "date-time" | "date-time-year";
const DATE_STYLES: Readonly<Record<DateStyle, Intl.DateTimeFormatOptions>> = {
  date: { month: "short", day: "numeric", year: "numeric" },
  "date-time": { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" },
  "date-time-year": { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" },
};
function dateFormatter(locale: string, style: DateStyle): Intl.DateTimeFormat {
  const key = `${style}\u0000${locale}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, DATE_STYLES[style]);
    formatters.set(key, formatter);
  }
  return formatter;
}

// A time of this year without its year ("Feb 1, 12:00 AM"); of any other year with it, so a
// session that ends in 2099 never reads as ending next February. `now` is for tests.
export function formatDateTime(time: string, locale: string = DEFAULT_LOCALE, now: number = Date.now()): string {
  const date = new Date(time);
  const style = date.getFullYear() === new Date(now).getFullYear() ? "date-time" : "date-time-year";
  return dateFormatter(locale, style).format(date);
}

export function formatDate(time: string, locale: string = DEFAULT_LOCALE): string {
  return dateFormatter(locale, "date").format(new Date(time));
}

const BYTE_UNITS = ["KB", "MB", "GB", "TB"] as const;

export function formatBytes(count: number): string {
  if (count < 1024) return `${count} B`;
  let value = count / 1024;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value >= 100 ? String(Math.round(value)) : value.toFixed(1);
  return `${shown} ${BYTE_UNITS[unit]}`;
}

// How long something took by the times the journal kept for its start and end: one answer for
// every screen. Those times are whole seconds; two equal ones only say "under a second", never
// "0 ms". None when either is missing or they are out of order.
export function formatElapsed(started: string | null | undefined, completed: string | null | undefined,
  t: Translate = english): string | null {
  if (!started || !completed) return null;
  const ms = Date.parse(completed) - Date.parse(started);
  if (!Number.isFinite(ms) || ms < 0) return null;
  const wholeSeconds = ![started, completed].some((at) => /\.\d/.test(at));
  return ms === 0 && wholeSeconds ? t("common.underASecond") : formatDuration(ms);
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${ms} ms`;
  const t = Math.round(ms / 100) / 10;
  if (t < 60) return `${t}s`;
  return `${Math.floor(t / 60)}m ${Math.round(t % 60)}s`;
}
