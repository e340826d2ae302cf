// The settings form's model: pending changes over the stored rows, the editing rules, validation,
// the footer's line, the one patch a save writes, and the search over the entries.
import type { SettingEntryRecord, SettingsGroupRecord, SettingsWriteEntry } from "../../bridge/records";
import type { Translate } from "../../text";
import { descriptorFor, GROUP_SECTIONS, isShownBackendGroup, SETTINGS_GROUPS, storedKind, type SettingDescriptor, type SettingsGroupId } from "./descriptors";

export type PendingChange = { kind: "set"; value: string } | { kind: "reset" };
// Keyed by the back-end group id, a colon and the key.
export type PendingChanges = Readonly<Record<string, PendingChange>>;

export const changeId = (group: string, key: string) => `${group}:${key}`;

function splitId(id: string): { group: string; key: string } {
  const colon = id.indexOf(":");
  return { group: id.slice(0, colon), key: id.slice(colon + 1) };
}

export function findEntry(rows: readonly SettingsGroupRecord[], group: string, key: string): SettingEntryRecord | undefined {
  return rows.find((g) => g.id === group)?.entries.find((e) => e.key === key);
}

export const valueWith = (entry: SettingEntryRecord, change: PendingChange | undefined): string =>
  change?.kind === "set" ? change.value : entry.value;

export const shownValue = (entry: SettingEntryRecord, group: string, pending: PendingChanges): string =>
  valueWith(entry, pending[changeId(group, entry.key)]);

function without(pending: PendingChanges, id: string): PendingChanges {
  if (!(id in pending)) return pending;
  const next = { ...pending };
  delete next[id];
  return next;
}

// A change to a missing or locked entry is ignored; back to the stored value drops it.
export function changeSetting(rows: readonly SettingsGroupRecord[], pending: PendingChanges, group: string, key: string,
  value: string): PendingChanges {
  const entry = findEntry(rows, group, key);
  if (!entry || entry.lockedByPolicy) return pending;
  const id = changeId(group, key);
  if (value === entry.value) return without(pending, id);
  return { ...pending, [id]: { kind: "set", value } };
}

export const canReset = (entry: SettingEntryRecord | undefined): entry is SettingEntryRecord =>
  !!entry && !entry.lockedByPolicy && entry.source !== "default";

export function resetSetting(rows: readonly SettingsGroupRecord[], pending: PendingChanges, group: string, key: string): PendingChanges {
  if (!canReset(findEntry(rows, group, key))) return pending;
  return { ...pending, [changeId(group, key)]: { kind: "reset" } };
}

export const dropChange = (pending: PendingChanges, id: string) => without(pending, id);

const orderedIds = (pending: PendingChanges) => Object.keys(pending).sort();

export const VALIDATION_TEXTS = {
  gone: "This setting no longer exists.",
  locked: "Locked by organization policy.",
  boolean: "Must be true or false.",
  emptyNumber: "Enter a number.",
  notNumber: "Must be a number.",
  emptyText: "Cannot be empty. Use reset to restore the default.",
} as const;

export function issueOf(entry: SettingEntryRecord | undefined, value: string): string | null {
  if (!entry) return VALIDATION_TEXTS.gone;
  if (entry.lockedByPolicy) return VALIDATION_TEXTS.locked;
  switch (storedKind(entry.value)) {
    case "boolean":
      return value === "true" || value === "false" ? null : VALIDATION_TEXTS.boolean;
    case "number":
      if (value.trim() === "") return VALIDATION_TEXTS.emptyNumber;
      return Number.isFinite(Number(value)) ? null : VALIDATION_TEXTS.notNumber;
    case "text":
      return entry.value !== "" && value === "" ? VALIDATION_TEXTS.emptyText : null;
  }
}

// The error line a row shows under its control: only a pending value can have one. The rows
// that show it are the only ones of another height.
export const rowIssue = (entry: SettingEntryRecord, change: PendingChange | undefined): string | null =>
  change?.kind === "set" ? issueOf(entry, change.value) : null;

// Every pending set change with its issue, in key order; resets are never refused here.
export function validate(rows: readonly SettingsGroupRecord[], pending: PendingChanges): [string, string][] {
  const issues: [string, string][] = [];
  for (const id of orderedIds(pending)) {
    const change = pending[id];
    if (change.kind === "reset") continue;
    const { group, key } = splitId(id);
    const issue = issueOf(findEntry(rows, group, key), change.value);
    if (issue) issues.push([id, issue]);
  }
  return issues;
}

export function patchOf(pending: PendingChanges): SettingsWriteEntry[] {
  return orderedIds(pending).map((id) => {
    const { group, key } = splitId(id);
    const change = pending[id];
    return { groupId: group, key, value: change.kind === "set" ? change.value : null };
  });
}

export type FooterLine =
  | { kind: "error"; text: string }
  | { kind: "issues" }
  | { kind: "pending"; count: number }
  | { kind: "saved" }
  | { kind: "local" };

export function footerLine(input: { saveError: string | null; issueCount: number; pendingCount: number; savedAt: number | null }): FooterLine {
  if (input.saveError) return { kind: "error", text: input.saveError };
  if (input.issueCount > 0) return { kind: "issues" };
  if (input.pendingCount > 0) return { kind: "pending", count: input.pendingCount };
  return input.savedAt !== null ? { kind: "saved" } : { kind: "local" };
}

export interface FormRow {
  group: string;
  entry: SettingEntryRecord;
  descriptor: SettingDescriptor;
}

// One row per entry record, with what a search compares in lower case, made once: a search runs
// over every entry at each keystroke, and the same row objects let the drawn rows skip their redraw.
interface MadeRow { row: FormRow; id: string; label: string; stored: string }
const madeGroups = new WeakMap<SettingsGroupRecord, MadeRow[]>();

function madeRows(group: SettingsGroupRecord): MadeRow[] {
  let made = madeGroups.get(group);
  if (!made) {
    made = group.entries.map((entry) => {
      const row: FormRow = { group: group.id, entry, descriptor: descriptorFor(group.id, entry.key, entry.value) };
      return { row, id: changeId(group.id, entry.key), label: row.descriptor.label.toLowerCase(), stored: entry.value.toLowerCase() };
    });
    madeGroups.set(group, made);
  }
  return made;
}

// The value a search compares: the pending one where there is one.
function searchedValue({ id, stored }: MadeRow, pending: PendingChanges) {
  const change = pending[id];
  return change?.kind === "set" ? change.value.toLowerCase() : stored;
}

// The rows of one back-end group's form: the entries no other control owns.
export function formRows(rows: readonly SettingsGroupRecord[], group: string): FormRow[] {
  const found = rows.find((g) => g.id === group);
  if (!found) return [];
  return madeRows(found).map((made) => made.row).filter((row) => row.descriptor.placement === "form");
}

export interface SearchGroup { group: SettingsGroupRecord; rows: FormRow[] }

// The trimmed text against each entry's English label and its shown value, in lower case, over
// the groups the dialog shows. An empty text searches nothing.
export function searchSettings(rows: readonly SettingsGroupRecord[], text: string, pending: PendingChanges = {}): SearchGroup[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [];
  const found: SearchGroup[] = [];
  for (const group of rows) {
    if (!isShownBackendGroup(group.id)) continue;
    const matches: FormRow[] = [];
    for (const made of madeRows(group)) {
      if (made.row.descriptor.placement !== "elsewhere" && (made.label.includes(needle) || searchedValue(made, pending).includes(needle))) {
        matches.push(made.row);
      }
    }
    if (matches.length > 0) found.push({ group, rows: matches });
  }
  return found;
}

// The groups whose title, description or one of whose section headings holds the trimmed text
// (in lower case), in navigation order, each with the first of those texts that holds it.
export function searchGroupPages(text: string, t: Translate): { id: SettingsGroupId; matched: string }[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [];
  return SETTINGS_GROUPS.flatMap(({ id }) => {
    const texts = [t(`settings.groups.${id}`), t(`settings.groupDescriptions.${id}`), ...GROUP_SECTIONS[id].map((key) => t(key))];
    const matched = texts.find((shown) => shown.toLowerCase().includes(needle));
    return matched ? [{ id, matched }] : [];
  });
}

// The back end lists ai/provider only once it is stored; its absence means "none", and the
// provider card must still be able to choose.
export function withImpliedEntries(rows: readonly SettingsGroupRecord[]): SettingsGroupRecord[] {
  const implied: SettingEntryRecord = { key: "provider", value: "none", source: "default", lockedByPolicy: false };
  const ai = rows.find((g) => g.id === "ai");
  if (!ai) return [...rows, { id: "ai", titleKey: "settings.groups.ai", entries: [implied] }];
  if (ai.entries.some((e) => e.key === "provider")) return [...rows];
  return rows.map((g) => (g === ai ? { ...g, entries: [...g.entries, implied] } : g));
}
