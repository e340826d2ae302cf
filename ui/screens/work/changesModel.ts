// The changes panel's rules: its two groups, the multi-selection with its anchor, the lock, the
// group actions, the per-kind summary, and the requests that staging and discarding send.
import { rawPathsParameter } from "../../bridge/bytePaths";
import type { RepositoryStatus, StatusEntry } from "../../bridge/records";
import type { CommitState } from "../../stores/commitDraft";
import type { Translate } from "../../text";
import type { MenuAction, MenuEntry } from "../history/commitMenu";
import { FILE_KINDS, type FileKind } from "../history/rowModel";

export type PanelGroup = "changes" | "staged";
export type StatusList = "conflicted" | "unstaged" | "untracked" | "staged";
export interface PanelFile { group: PanelGroup; entry: StatusEntry; list: StatusList }
export interface PanelGroups { changes: PanelFile[]; staged: PanelFile[] }

// "changes" is the conflicted, then unstaged, then untracked entries; "staged" the staged ones.
// One answer per status: the screens that show one status share its groups (a walk over every
// changed file, made once).
const NO_GROUPS: PanelGroups = { changes: [], staged: [] };
const groupsOf = new WeakMap<RepositoryStatus, PanelGroups>();
export function panelGroups(status: RepositoryStatus | undefined): PanelGroups {
  if (!status) return NO_GROUPS;
  const known = groupsOf.get(status);
  if (known) return known;
  const of = (group: PanelGroup, list: StatusList) => (entry: StatusEntry): PanelFile => ({ group, entry, list });
  const groups = {
    changes: [...status.conflicted.map(of("changes", "conflicted")), ...status.unstaged.map(of("changes", "unstaged")),
      ...status.untracked.map(of("changes", "untracked"))],
    staged: status.staged.map(of("staged", "staged")),
  };
  groupsOf.set(status, groups);
  return groups;
}

// A file partly staged has a row in both groups and counts once.
export const changedFileCount = (groups: PanelGroups) =>
  new Set([...groups.changes, ...groups.staged].map((file) => file.entry.id ?? file.entry.path)).size;

// The file kind of a row: conflicted and untracked come from the list the entry is in.
export function fileKindOf(file: PanelFile): FileKind {
  if (file.list === "conflicted") return "conflicted";
  if (file.list === "untracked") return "untracked";
  const kind = file.entry.kind as FileKind;
  if (kind in FILE_KINDS) return kind;
  return file.entry.submoduleRepoId ? "submodule" : "modified";
}

// Whether a row acts: staging takes the non-conflicted files of "changes", unstaging "staged".
export const actsOn = (file: PanelFile) => file.list !== "conflicted";

export const selectionKey = (group: PanelGroup, id: string) => `${group}:${id}`;
export interface Anchor { group: PanelGroup; id: string }
export interface Selection { keys: ReadonlySet<string>; anchor: Anchor | null }
export const EMPTY_SELECTION: Selection = { keys: new Set(), anchor: null };

export type Click = { group: PanelGroup; id: string; toggle: boolean; range: boolean };

// A click on a row: Ctrl/Cmd toggles, Shift selects from the anchor within its group (else it
// is a plain click), a plain click selects the row alone and opens its diff.
export function clickSelection(selection: Selection, click: Click, groups: PanelGroups): { selection: Selection; open: boolean } {
  const key = selectionKey(click.group, click.id);
  const anchor = { group: click.group, id: click.id };
  if (click.toggle) {
    const keys = new Set(selection.keys);
    if (keys.has(key)) keys.delete(key);
    else keys.add(key);
    return { selection: { keys, anchor }, open: false };
  }
  if (click.range && selection.anchor && selection.anchor.group === click.group) {
    const files = groups[click.group];
    const from = files.findIndex((f) => f.entry.id === selection.anchor?.id);
    const to = files.findIndex((f) => f.entry.id === click.id);
    if (from >= 0 && to >= 0) {
      const [lo, hi] = from <= to ? [from, to] : [to, from];
      const keys = new Set(files.slice(lo, hi + 1).map((f) => selectionKey(click.group, f.entry.id)));
      return { selection: { keys, anchor: selection.anchor }, open: false };
    }
  }
  return { selection: { keys: new Set([key]), anchor }, open: true };
}

// Space on a row toggles it and moves the anchor there.
export const toggleSelection = (selection: Selection, group: PanelGroup, id: string, groups: PanelGroups) =>
  clickSelection(selection, { group, id, toggle: true, range: false }, groups).selection;

// The keys of every file present, for pruning a selection without walking the lists again.
export const presentKeys = (groups: PanelGroups): ReadonlySet<string> =>
  new Set([...groups.changes, ...groups.staged].map((f) => selectionKey(f.group, f.entry.id)));

// Only entries whose file is still in its group stay selected; the same object comes back when
// nothing went, so a redraw does not loop.
export function pruneSelection(selection: Selection, groups: PanelGroups, present?: () => ReadonlySet<string>): Selection {
  if (selection.keys.size === 0 && !selection.anchor) return selection;
  const there = present ? present() : presentKeys(groups);
  const keys = [...selection.keys].filter((k) => there.has(k));
  const anchorKept = selection.anchor && there.has(selectionKey(selection.anchor.group, selection.anchor.id));
  if (keys.length === selection.keys.size && (anchorKept || !selection.anchor)) return selection;
  return { keys: new Set(keys), anchor: anchorKept ? selection.anchor : null };
}

// The selected files a group's action takes: stageable ones for "changes", staged for "staged".
export function selectedActionable(selection: Selection, group: PanelGroup, groups: PanelGroups): PanelFile[] {
  if (selection.keys.size === 0) return [];
  return groups[group].filter((f) => actsOn(f) && selection.keys.has(selectionKey(group, f.entry.id)));
}

export function withoutFiles(selection: Selection, group: PanelGroup, ids: readonly string[]): Selection {
  const keys = new Set(selection.keys);
  for (const id of ids) keys.delete(selectionKey(group, id));
  return { keys, anchor: selection.anchor };
}

// Git itself holds the index between the commands of a step: an operation is under way that
// offers the person nothing to continue, skip or abort. A merge or rebase stopped on conflicts
// is the person's to work in: staging the other files beside it is ordinary Git work.
export function sequencerOwnsIndex(status: RepositoryStatus | undefined): boolean {
  const running = status?.inProgress;
  if (!running) return false;
  return !running.canContinue && !running.canSkip && !running.canAbort;
}

// A merge, rebase or other operation stopped half-way, or files left conflicted: discarding
// would throw away work the resolution still needs.
export const operationStopped = (status: RepositoryStatus | undefined) =>
  !!status && (!!status.inProgress || status.conflicted.length > 0);

type DraftFlags = Pick<CommitState, "inFlight" | "indexMutationInFlight" | "indexNeedsReview" | "needsReview">;

export function indexLocked(status: RepositoryStatus | undefined, draft: DraftFlags | undefined): boolean {
  if (sequencerOwnsIndex(status)) return true;
  if (!draft) return false;
  return draft.inFlight || draft.indexMutationInFlight || draft.indexNeedsReview || !!draft.needsReview;
}

export type GroupAction = { labelKey: string; count?: number; files: PanelFile[]; stage: boolean };

// The action at the right of a group's header, or null when it has none.
export function groupAction(group: PanelGroup, groups: PanelGroups, selection: Selection): GroupAction | null {
  const actionable = groups[group].filter(actsOn);
  if (actionable.length === 0) return null;
  const selected = selectedActionable(selection, group, groups);
  if (group === "changes") {
    if (selected.length > 1) return { labelKey: "work.surface.changes.stageSelectedCount", count: selected.length, files: selected, stage: true };
    const conflicted = groups.changes.some((f) => f.list === "conflicted");
    return { labelKey: conflicted ? "work.surface.changes.stageAllNonConflicted" : "work.stageAll", files: actionable, stage: true };
  }
  if (selected.length > 1) return { labelKey: "work.surface.changes.unstageSelectedCount", count: selected.length, files: selected, stage: false };
  return { labelKey: "work.unstageAll", files: actionable, stage: false };
}

// What a row's button and its S/U keys act on: the selection when the row is part of a
// selection of several, else the row alone. `selected` is the group's selected actionable files.
export function rowTargets(file: PanelFile, selection: Selection, selected: readonly PanelFile[]): readonly PanelFile[] {
  const inSelection = selection.keys.has(selectionKey(file.group, file.entry.id));
  return inSelection && selected.length > 1 ? selected : [file];
}

// The changed files by kind in the kind table's order: [kind, count]. Counted once per status
// (the changes panel and the graph's top row both show them), over every file of both groups.
const countedKinds = new WeakMap<PanelGroups, [FileKind, number][]>();
export function kindCounts(groups: PanelGroups): [FileKind, number][] {
  const held = countedKinds.get(groups);
  if (held) return held;
  const counts = new Map<FileKind, number>();
  for (const list of [groups.changes, groups.staged]) {
    for (const file of list) {
      const kind = fileKindOf(file);
      counts.set(kind, (counts.get(kind) ?? 0) + 1);
    }
  }
  const sorted = [...counts].sort((a, b) => FILE_KINDS[a[0]].order - FILE_KINDS[b[0]].order);
  countedKinds.set(groups, sorted);
  return sorted;
}

export const kindCountsText = (counts: readonly [FileKind, number][]) =>
  counts.map(([kind, n]) => `${n} ${FILE_KINDS[kind].label.toLowerCase()}`).join(", ");

// The glyph of a kind in the uncommitted-changes row's summary.
export function kindGlyph(kind: FileKind): string {
  if (kind === "added" || kind === "untracked") return "+";
  if (kind === "deleted") return "−";
  if (kind === "renamed" || kind === "copied") return "↔";
  if (kind === "conflicted") return "!";
  return "~";
}

export function headline(count: number, t: Translate): string {
  if (count === 0) return t("work.surface.wip.title");
  return count === 1 ? t("work.surface.wip.headlineOne") : t("work.surface.wip.headline", { count });
}

export interface PreviewRequest { type: string; intent: string; parameters: Record<string, string> }

export const allChangedPaths = (groups: PanelGroups) => [...groups.changes, ...groups.staged].map((f) => f.entry.path);

export function discardAllRequest(groups: PanelGroups, t: Translate): PreviewRequest {
  const paths = allChangedPaths(groups);
  return { type: "discard", intent: t("work.surface.wip.discardAllIntent", { count: paths.length }),
    parameters: { ...rawPathsParameter(paths), includeStaged: "true" } };
}

// A renamed file is discarded by its new path.
export function discardFileRequest(file: PanelFile, t: Translate): PreviewRequest {
  return { type: "discard", intent: t("work.surface.changes.discardIntent", { path: file.entry.path }),
    parameters: rawPathsParameter([file.entry.path]) };
}

export function stagingRequest(files: readonly PanelFile[], stage: boolean, t: Translate): PreviewRequest {
  return { type: stage ? "stage" : "unstage", intent: t(stage ? "work.surface.changes.stageSelected" : "work.surface.changes.unstageSelected"),
    parameters: rawPathsParameter(files.map((f) => f.entry.id)) };
}

export function stagingRequestId(random: () => number = Math.random, now: () => number = Date.now): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `index-${now().toString(36)}-${Math.floor(random() * 1e12).toString(36)}`;
}

// Where the work screen's workspace goes, and the key that rebuilds it when it changes.
export type Workspace =
  | { kind: "reader"; fileId: string; group: string }
  | { kind: "commit-file"; oid: string; path: string }
  | { kind: "conflict"; operation: string }
  | { kind: "graph" };

export function workspaceOf(input: {
  readerOpen: boolean; fileId: string | null; group: string | null; commitFile: { oid: string; path: string } | null; inProgress: string | null;
}): Workspace {
  if (input.readerOpen && input.fileId && !input.inProgress) return { kind: "reader", fileId: input.fileId, group: input.group ?? "changes" };
  if (input.commitFile) return { kind: "commit-file", ...input.commitFile };
  if (input.inProgress) return { kind: "conflict", operation: input.inProgress };
  return { kind: "graph" };
}

export function workspaceKey(repository: string, workspace: Workspace): string {
  switch (workspace.kind) {
    case "reader": return `working-diff:${repository}:${workspace.fileId}:${workspace.group}`;
    case "commit-file": return `commit-diff:${repository}:${workspace.oid}:${workspace.path}`;
    case "conflict": return `conflict:${repository}:${workspace.operation}`;
    default: return `graph:${repository}`;
  }
}

// The uncommitted-changes row's menu: stash, stage or unstage everything, and discard it all,
// each through the preview.
export function uncommittedMenu(groups: PanelGroups, t: Translate): MenuEntry[] {
  const changed = changedFileCount(groups);
  const toStage = groups.changes.map((f) => f.entry.path);
  const staged = groups.staged.map((f) => f.entry.path);
  const preview = (type: string, intent: string, parameters: Record<string, string>): MenuAction => ({ kind: "preview", type, intent, parameters });
  const discard = discardAllRequest(groups, t);
  return [
    { kind: "item", id: "stash", label: t("work.surface.wip.menuStash"), enabled: changed > 0,
      action: preview("stash-create", "Stash current changes", { includeUntracked: "true", keepIndex: "false" }) },
    { kind: "item", id: "stage-all", label: t("work.surface.wip.menuStageAll"), enabled: toStage.length > 0,
      action: preview("stage", "Stage all changes", rawPathsParameter(toStage)) },
    { kind: "item", id: "unstage-all", label: t("work.surface.wip.menuUnstageAll"), enabled: staged.length > 0,
      action: preview("unstage", "Unstage all changes", rawPathsParameter(staged)) },
    { kind: "separator", id: "sep" },
    { kind: "item", id: "discard-all", label: t("work.surface.wip.menuDiscardAll"), enabled: changed > 0, danger: true,
      action: preview(discard.type, discard.intent, discard.parameters) },
  ];
}
