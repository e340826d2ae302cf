// The activity centre's model: every journaled operation in pages of 50, the live progress of
// those running (events may come before their record is listed), and at most one cancellation
// in flight per operation.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { OperationProgressEvent, OperationRecord, OperationStatus, RestoreResult } from "../../bridge/records";
import type { Translate } from "../../text";
import type { OperationRequest } from "../../stores/navigation";
import { undoTarget } from "../../stores/data/operations";
import { undoCheckpoint } from "./decision";

export const PAGE_SIZE = 50;

export const IN_PROGRESS: ReadonlySet<string> = new Set(["requested", "preflighted", "checkpointing", "ready", "simulating",
  "awaiting-confirmation", "executing", "validating"]);

export interface LiveProgress {
  status?: OperationStatus;
  percent?: number;
  phase?: string;
  step?: { sequence: number; total: number; label?: string } | null;
}

export type LiveMap = Readonly<Record<string, LiveProgress>>;

export const effectiveStatus = (record: OperationRecord, live: LiveMap): string => live[record.id]?.status ?? record.status;
export const isInProgress = (record: OperationRecord, live: LiveMap) => IN_PROGRESS.has(effectiveStatus(record, live));

// The latest event of an operation wins, field by field where it leaves some out.
export function mergeProgress(live: LiveMap, event: OperationProgressEvent): LiveMap {
  if (!event || typeof event.operationId !== "string") return live;
  const before = live[event.operationId] ?? {};
  const next: LiveProgress = { ...before };
  if (event.status) next.status = event.status;
  if (typeof event.percent === "number") next.percent = event.percent;
  if (event.phase) next.phase = event.phase;
  if (event.step) next.step = event.step;
  return { ...live, [event.operationId]: next };
}

export function sections(list: readonly OperationRecord[], live: LiveMap) {
  const inProgress: OperationRecord[] = [];
  const recent: OperationRecord[] = [];
  for (const record of list) (isInProgress(record, live) ? inProgress : recent).push(record);
  return { inProgress, recent };
}

export const percentOf = (record: OperationRecord, live: LiveMap) => live[record.id]?.percent ?? record.progress?.percent ?? 0;

export function phaseOf(record: OperationRecord, live: LiveMap, statusLabel: (status: string) => string | null): string {
  const status = effectiveStatus(record, live);
  return live[record.id]?.phase || record.progress?.phase || statusLabel(status) || status;
}

// An LFS transfer cannot be stopped once it runs.
export const cancellable = (record: OperationRecord, live: LiveMap) => {
  const status = effectiveStatus(record, live);
  return !(record.type === "lfs-fetch" && (status === "executing" || status === "validating"));
};

export interface FailureAdvice {
  key: string;
  // Doctor is offered only where Git's words say the repository is damaged or locked.
  doctor: boolean;
}

// What to do about a failure, read from what Git said in it, the way the back end reads it for
// the errors it answers: first match wins, a lock or damage before everything else.
const ADVICE_BY_PHRASE: readonly [RegExp, FailureAdvice][] = [
  [/\.lock': File exists|Another git process seems to be running/, { key: "activity.lockAdvice", doctor: true }],
  [/index file corrupt|bad index file|index file smaller than expected|bad signature 0x|bad object |loose object|packed object|unable to read tree|does not point to a valid object|your current branch appears to be broken/,
    { key: "activity.doctorAdvice", doctor: true }],
  [/untracked working tree files would be/, { key: "activity.moveUntrackedAdvice", doctor: false }],
  [/would be overwritten by|Please commit your changes or stash them|You have unstaged changes|Your index contains uncommitted changes/,
    { key: "activity.commitOrStashAdvice", doctor: false }],
  [/couldn't find remote ref|no such ref was fetched/, { key: "activity.fetchAdvice", doctor: false }],
  [/VNT-REMOTE-0411/, { key: "activity.pushAdvice", doctor: false }],
];

export function failureAdvice(record: Pick<OperationRecord, "type" | "redactedError">): FailureAdvice {
  const text = record.redactedError ?? "";
  const found = ADVICE_BY_PHRASE.find(([phrase]) => phrase.test(text));
  if (found) return found[1];
  if (record.type === "push" || record.type === "force-push") return { key: "activity.pushAdvice", doctor: false };
  return { key: "activity.reviewAdvice", doctor: false };
}

// The operations whose Undo the list offers: per repository, the one the toolbar's Undo
// restores too.
export function undoTargetIds(list: readonly OperationRecord[]): ReadonlySet<string> {
  const ids = new Set<string>();
  for (const repositoryId of new Set(list.map((record) => record.repositoryId))) {
    const target = repositoryId ? undoTarget(list, repositoryId) : null;
    if (target) ids.add(target.id);
  }
  return ids;
}

// The composer keeps a failed commit's draft; every other failed operation is planned afresh.
export function retryRequest(record: OperationRecord): OperationRequest | null {
  if (effectiveStatus(record, {}) !== "failed" || record.type === "commit" || record.type === "amend") return null;
  return { repositoryId: record.repositoryId, type: record.type, intent: record.intent, parameters: { ...(record.inputParameters ?? {}) } };
}

// The toast of an undo that did not succeed: what stayed out and where it is kept, when the
// restore says; else the reason.
export function undoFailureText(t: Translate, reason: string, leftOver: ReturnType<typeof restoreLeftOver> | undefined): string {
  return leftOver ? t("activity.restoreIncomplete", { what: leftOver.what, capsule: leftOver.capsuleId }) : t("operationFlow.undoFailed", { reason });
}

// A restore that could not put everything back: what stayed out, and the capsule still holding it.
export function restoreLeftOver(record: Pick<OperationRecord, "type" | "status" | "inputParameters" | "redactedError"> | RestoreResult):
  { what: string; capsuleId: string } | null {
  if (record.type !== "capsule-restore" || record.status !== "requires-intervention") return null;
  const capsuleId = record.inputParameters?.capsuleId;
  if (!capsuleId) return null;
  const what = (record.redactedError ?? "").replace(/^Restore finished with conflicts: /, "");
  return { what, capsuleId };
}

export type ActivityClient = Pick<CoreClient, "listOperations" | "cancelOperation" | "restore">;

export interface ActivityState {
  list: OperationRecord[];
  morePages: boolean;
  live: LiveMap;
  loadError: string | null;
  // The sheet was opened and its first page is not read yet: what it showed last time is stale.
  loading: boolean;
  loadingOlder: boolean;
  cancelling: ReadonlySet<string>;
  cancelErrors: Readonly<Record<string, string>>;
}

export interface ActivityModel {
  store: StoreApi<ActivityState>;
  // The sheet opened: the first page is read afresh; the list it last showed stays, marked as
  // being read, until that page replaces it, and stays beside the error when the read fails.
  open(): Promise<void>;
  // The sheet stays open: the list shows until its new first page replaces it.
  refresh(): Promise<void>;
  loadOlder(): Promise<void>;
  cancel(id: string): Promise<void>;
  // Restores the checkpoint a finished operation took; the outcome's text, or the failure's.
  undo(record: OperationRecord): Promise<{ ok: boolean; reason?: string; leftOver?: ReturnType<typeof restoreLeftOver> }>;
  progress(event: unknown): void;
}

export function createActivityModel(client: ActivityClient): ActivityModel {
  const store = createStore<ActivityState>()(() => ({
    list: [], morePages: false, live: {}, loadError: null, loading: false, loadingOlder: false, cancelling: new Set(), cancelErrors: {},
  }));
  const { getState: get, setState: set } = store;
  let firstLoad = 0;

  async function refresh() {
    const attempt = ++firstLoad;
    try {
      const page = await client.listOperations(null, { limit: PAGE_SIZE, offset: 0 });
      if (attempt !== firstLoad) return;
      set({ list: page, morePages: page.length === PAGE_SIZE, loadError: null, loading: false });
    } catch (error) {
      if (attempt === firstLoad) set({ loadError: errorText(error), loading: false });
    }
  }

  function open() {
    set({ loadError: null, loading: true });
    return refresh();
  }

  async function loadOlder() {
    const s = get();
    if (!s.morePages || s.loadingOlder) return;
    set({ loadingOlder: true });
    try {
      const page = await client.listOperations(null, { limit: PAGE_SIZE, offset: s.list.length });
      const known = new Set(get().list.map((r) => r.id));
      set({ list: [...get().list, ...page.filter((r) => !known.has(r.id))], morePages: page.length === PAGE_SIZE, loadError: null });
    } catch (error) {
      set({ loadError: errorText(error) });
    } finally {
      set({ loadingOlder: false });
    }
  }

  async function cancel(id: string) {
    if (get().cancelling.has(id)) return;
    const errors = { ...get().cancelErrors };
    delete errors[id];
    set({ cancelling: new Set([...get().cancelling, id]), cancelErrors: errors });
    try {
      await client.cancelOperation(id);
      set({ live: { ...get().live, [id]: { ...get().live[id], phase: "Cancellation requested" } } });
      void refresh();
    } catch (error) {
      set({ cancelErrors: { ...get().cancelErrors, [id]: errorText(error) } });
    } finally {
      const cancelling = new Set(get().cancelling);
      cancelling.delete(id);
      set({ cancelling });
    }
  }

  async function undo(record: OperationRecord) {
    const checkpointId = undoCheckpoint(record);
    if (!checkpointId) return { ok: false };
    try {
      const result = await client.restore({ repositoryId: record.repositoryId, checkpointId, domains: ["complete"] });
      void refresh();
      return result.status === "succeeded" || result.status === "partially-succeeded"
        ? { ok: true } : { ok: false, reason: result.redactedError || result.status, leftOver: restoreLeftOver(result) };
    } catch (error) {
      return { ok: false, reason: errorText(error) };
    }
  }

  return {
    store, open, refresh, loadOlder, cancel, undo,
    progress: (event) => set({ live: mergeProgress(get().live, event as OperationProgressEvent) }),
  };
}
