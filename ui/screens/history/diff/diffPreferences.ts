// The user's diff preferences (layout, whitespace mode, context lines), kept in the back end's
// "diff-tools" settings and shared by every open viewer through one window event.
import type { DiffDisplayOptions, DiffWhitespace } from "../../../bridge/records";
import { DIFF_LAYOUTS, type DiffLayout } from "./diffRows";

export interface DiffPreferences { view: DiffLayout; whitespace: DiffWhitespace; contextLines: number }
export const DEFAULT_DIFF_PREFERENCES: DiffPreferences = { view: "side-by-side", whitespace: "show", contextLines: 3 };
export const DIFF_PREFERENCES_CHANGED = "vantorel:diff-preferences-changed";
export const DIFF_SETTINGS_GROUP = "diff-tools";

const WHITESPACE: readonly DiffWhitespace[] = ["show", "ignore-space-change", "ignore-all"];
const CONTEXT_LINES = [3, 10, 20];

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// The stored values of the settings answer, each falling back to its default when unknown.
export function preferencesFromSettings(settings: unknown): DiffPreferences {
  const values = new Map<string, unknown>();
  for (const group of Array.isArray(settings) ? settings : []) {
    if (!isObject(group) || group.id !== DIFF_SETTINGS_GROUP || !Array.isArray(group.entries)) continue;
    for (const entry of group.entries) if (isObject(entry) && typeof entry.key === "string") values.set(entry.key, entry.value);
  }
  const view = values.get("viewMode");
  const whitespace = values.get("whitespace");
  const context = Number(values.get("contextLines"));
  return {
    view: DIFF_LAYOUTS.find((v) => v === view) ?? DEFAULT_DIFF_PREFERENCES.view,
    whitespace: WHITESPACE.find((w) => w === whitespace) ?? DEFAULT_DIFF_PREFERENCES.whitespace,
    contextLines: CONTEXT_LINES.includes(context) ? context : DEFAULT_DIFF_PREFERENCES.contextLines,
  };
}

export const displayOptions = (preferences: DiffPreferences): DiffDisplayOptions =>
  ({ whitespace: preferences.whitespace, contextLines: preferences.contextLines });

export interface PreferencesClient {
  getSettings(): Promise<unknown>;
  writeSettings(patch: unknown): Promise<void>;
}

type Key = "viewMode" | "whitespace" | "contextLines";

// One instance per hook: numbered changes drop stale reads; writes run one after another.
export function createDiffPreferences(client: PreferencesClient, onChange: (preferences: DiffPreferences) => void,
  page: { dispatchEvent(event: Event): boolean } | undefined = typeof window === "undefined" ? undefined : window) {
  let current = DEFAULT_DIFF_PREFERENCES;
  let change = 0;
  let queue: Promise<void> = Promise.resolve();
  const set = (next: DiffPreferences) => {
    current = next;
    onChange(current);
  };
  async function read() {
    const mine = change;
    try {
      const settings = await client.getSettings();
      if (mine === change) set(preferencesFromSettings(settings));
    } catch {
      // A failed read keeps what is shown.
    }
  }
  function write(patch: Partial<DiffPreferences>, key: Key, value: string) {
    const mine = ++change;
    set({ ...current, ...patch });
    queue = queue.then(async () => {
      try {
        await client.writeSettings([{ groupId: DIFF_SETTINGS_GROUP, key, value }]);
        if (mine === change) page?.dispatchEvent(new Event(DIFF_PREFERENCES_CHANGED));
      } catch {
        if (mine === change) await read();
      }
    });
    return queue;
  }
  return {
    current: () => current,
    read,
    setView: (view: DiffLayout) => write({ view }, "viewMode", view),
    setWhitespace: (whitespace: DiffWhitespace) => write({ whitespace }, "whitespace", whitespace),
    setContextLines: (contextLines: number) => write({ contextLines }, "contextLines", String(contextLines)),
  };
}
