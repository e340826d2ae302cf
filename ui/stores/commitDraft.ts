// Per-repository commit drafts and the state of the commit and staging requests, kept under
// "vantorel.commit-state.v1" so that a draft survives a restart. A commit that was running when
// the page went away comes back under review, never as sendable: its outcome is unknown.
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { createStore, type StoreApi } from "zustand/vanilla";
import { hasDesktopShell } from "../bridge/transport";
import { freshRequestId, type IdSource } from "./ids";
import { isRecord, safeStorage, type KeyValueStorage } from "./storage";

export const COMMIT_STATE_KEY = "vantorel.commit-state.v1";
export const COMMIT_STATE_VERSION = 3;
export const MAX_BASIS_PATHS = 100_000;
const MAX_PATH_LENGTH = 4096;

export interface CommitBasis {
  treeOid: string;
  stagedPaths: string[];
  headRef: string;
  headOid: string | null;
}

export interface CommitDraft {
  message: string;
  description: string;
  amend: boolean;
  sign: boolean;
  requestId: string;
  submittedBasis: CommitBasis | null;
}

export type NeedsReviewKind = "completed-unverified" | "outcome-unknown" | "recovery-data-missing";
export interface NeedsReview {
  kind: NeedsReviewKind;
  reference: string;
  operationId?: string;
  detail?: string;
}

export interface CommitError { message: string; operationId?: string | null }
export interface CommitSuccess { oid: string; branch: string; operationId?: string | null }
export interface IndexMutationTarget { group: string; fileIds: string[] }

export interface CommitState {
  draft: CommitDraft;
  inFlight: boolean;
  indexMutationInFlight: boolean;
  indexMutationTarget: IndexMutationTarget | null;
  indexNeedsReview: boolean;
  indexError: string | null;
  error: CommitError | null;
  success: CommitSuccess | null;
  needsReview: NeedsReview | null;
}

export interface CommitDraftActions {
  ensureRepo(id: string): void;
  updateDraft(id: string, changes: Partial<Pick<CommitDraft, "message" | "description" | "amend" | "sign">>): void;
  startCommit(id: string, requestId: string, basis: CommitBasis): boolean;
  startCommitReconciliation(id: string, requestId: string): boolean;
  startIndexMutation(id: string, target: IndexMutationTarget): boolean;
  startIndexReconciliation(id: string): boolean;
  finishIndexMutation(id: string, error: string | null, needsReview?: boolean): void;
  finishSuccess(id: string, requestId: string, success: CommitSuccess): void;
  finishError(id: string, requestId: string, error: CommitError): void;
  finishNeedsReview(id: string, requestId: string, needsReview: NeedsReview): void;
  acknowledgeNeedsReview(id: string): void;
  resolveMissingRecovery(id: string): void;
}

export interface CommitDraftState extends CommitDraftActions { byRepo: Record<string, CommitState> }
export type CommitDraftStore = StoreApi<CommitDraftState>;

const REQUEST_ID = /^[A-Za-z0-9_-]{1,128}$/;
const OBJECT_ID = /^(?:[0-9a-f]{40}|[0-9a-f]{64})$/;
const NEEDS_REVIEW_KINDS: ReadonlySet<string> = new Set(["completed-unverified", "outcome-unknown", "recovery-data-missing"]);

// A repository-relative path the commit may name: no NUL, not absolute, no drive, no "..".
export function isValidBasisPath(path: unknown): path is string {
  if (typeof path !== "string" || path === "" || path.length > MAX_PATH_LENGTH) return false;
  if (path.includes("\0") || path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path)) return false;
  return !path.split(/[\\/]/).includes("..");
}

function readBasis(value: unknown): CommitBasis | null {
  if (!isRecord(value)) return null;
  const { treeOid, stagedPaths, headRef, headOid } = value;
  if (typeof treeOid !== "string" || !OBJECT_ID.test(treeOid)) return null;
  if (!Array.isArray(stagedPaths) || stagedPaths.length > MAX_BASIS_PATHS || !stagedPaths.every(isValidBasisPath)) return null;
  if (typeof headRef !== "string" || !(headRef === "HEAD" || headRef.startsWith("refs/heads/"))) return null;
  if (!(headOid === null || (typeof headOid === "string" && OBJECT_ID.test(headOid)))) return null;
  return { treeOid, stagedPaths: [...(stagedPaths as string[])].sort(), headRef, headOid };
}

function readNeedsReview(value: unknown): NeedsReview | null {
  if (!isRecord(value)) return null;
  const { kind, reference, operationId, detail } = value;
  if (typeof kind !== "string" || !NEEDS_REVIEW_KINDS.has(kind)) return null;
  if (typeof reference !== "string" || reference === "") return null;
  const review: NeedsReview = { kind: kind as NeedsReviewKind, reference };
  if (typeof operationId === "string" && operationId !== "") review.operationId = operationId;
  if (typeof detail === "string") review.detail = detail;
  return review;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const flag = (value: unknown) => value === true;

// One stored repository entry as the store may use it, or null when it must be dropped.
export function loadCommitState(value: unknown): CommitState | null {
  if (!isRecord(value) || !isRecord(value.draft)) return null;
  const stored = value.draft;
  if (typeof stored.requestId !== "string" || !REQUEST_ID.test(stored.requestId)) return null;
  const basis = readBasis(stored.submittedBasis);
  const indexNeedsReview = flag(value.indexNeedsReview) || flag(value.indexMutationInFlight);
  let needsReview = readNeedsReview(value.needsReview);
  if (needsReview?.kind === "outcome-unknown" && !basis) needsReview = { ...needsReview, kind: "recovery-data-missing" };
  if (!needsReview && flag(value.inFlight)) {
    needsReview = { kind: basis ? "outcome-unknown" : "recovery-data-missing", reference: stored.requestId };
  }
  return {
    draft: {
      message: text(stored.message),
      description: text(stored.description),
      amend: flag(stored.amend),
      sign: flag(stored.sign),
      requestId: stored.requestId,
      submittedBasis: basis,
    },
    inFlight: false,
    indexMutationInFlight: false,
    indexMutationTarget: null,
    indexNeedsReview,
    indexError: indexNeedsReview && typeof value.indexError === "string" ? value.indexError : null,
    error: null,
    success: null,
    needsReview,
  };
}

export function loadCommitStates(persisted: unknown): Record<string, CommitState> {
  const byRepo = isRecord(persisted) && isRecord(persisted.byRepo) ? persisted.byRepo : {};
  const out: Record<string, CommitState> = {};
  for (const [id, entry] of Object.entries(byRepo)) {
    const loaded = loadCommitState(entry);
    if (loaded) out[id] = loaded;
  }
  return out;
}

export interface CommitDraftOptions {
  storage?: KeyValueStorage;
  ids?: IdSource;
  // Outside the desktop shell nothing is kept: an empty map is saved.
  inDesktopShell?: () => boolean;
}

export function createCommitDraftStore({
  storage: given, ids, inDesktopShell = () => hasDesktopShell(),
}: CommitDraftOptions = {}): CommitDraftStore {
  const storage = safeStorage(given);
  const newRequestId = () => freshRequestId("commit", ids);
  const emptyState = (): CommitState => ({
    draft: { message: "", description: "", amend: false, sign: false, requestId: newRequestId(), submittedBasis: null },
    inFlight: false, indexMutationInFlight: false, indexMutationTarget: null, indexNeedsReview: false,
    indexError: null, error: null, success: null, needsReview: null,
  });
  const jsonStorage = createJSONStorage<{ byRepo: Record<string, CommitState> }>(() => ({
    getItem: (name) => storage.getItem(name),
    setItem: (name, value) => storage.setItem(name, value),
    removeItem: (name) => storage.removeItem(name),
  } satisfies StateStorage));

  return createStore<CommitDraftState>()(persist((set, get) => {
    const update = (id: string, change: (state: CommitState) => Partial<CommitState> | null) => {
      const current = get().byRepo[id];
      if (!current) return;
      const next = change(current);
      if (next) set((s) => ({ byRepo: { ...s.byRepo, [id]: { ...current, ...next } } }));
    };
    const busy = (s: CommitState) => s.inFlight || s.indexMutationInFlight;
    return {
      byRepo: {},
      ensureRepo: (id) => {
        if (!get().byRepo[id]) set((s) => ({ byRepo: { ...s.byRepo, [id]: emptyState() } }));
      },
      updateDraft: (id, changes) => update(id, (s) => (s.inFlight || s.needsReview ? null
        : { draft: { ...s.draft, ...changes }, error: null, success: null })),
      startCommit: (id, requestId, basis) => {
        const s = get().byRepo[id];
        if (!s || busy(s) || s.indexNeedsReview || s.needsReview || s.draft.requestId !== requestId) return false;
        update(id, () => ({ draft: { ...s.draft, submittedBasis: basis }, inFlight: true, indexError: null, error: null, success: null }));
        return true;
      },
      startCommitReconciliation: (id, requestId) => {
        const s = get().byRepo[id];
        if (!s || busy(s) || s.indexNeedsReview || s.needsReview?.kind !== "outcome-unknown" || s.draft.requestId !== requestId) return false;
        update(id, () => ({ inFlight: true, indexError: null, error: null, success: null }));
        return true;
      },
      startIndexMutation: (id, target) => {
        const s = get().byRepo[id];
        if (!s || busy(s) || s.indexNeedsReview || s.needsReview) return false;
        update(id, () => ({ indexMutationInFlight: true, indexMutationTarget: target, indexError: null }));
        return true;
      },
      startIndexReconciliation: (id) => {
        const s = get().byRepo[id];
        if (!s || busy(s) || s.needsReview) return false;
        update(id, () => ({ indexMutationInFlight: true, indexError: null }));
        return true;
      },
      finishIndexMutation: (id, error, needsReview = false) => update(id, () => ({
        indexMutationInFlight: false, indexMutationTarget: null, indexNeedsReview: needsReview, indexError: error })),
      finishSuccess: (id, requestId, success) => update(id, (s) => (s.draft.requestId !== requestId ? null
        : { ...emptyState(), success })),
      finishError: (id, requestId, error) => update(id, (s) => (s.draft.requestId !== requestId ? null
        : { draft: { ...s.draft, requestId: newRequestId(), submittedBasis: null }, inFlight: false, error })),
      finishNeedsReview: (id, requestId, needsReview) => update(id, (s) => (s.draft.requestId !== requestId ? null
        : { inFlight: false, error: null, success: null, needsReview })),
      acknowledgeNeedsReview: (id) => update(id, (s) => (s.needsReview?.kind !== "completed-unverified" || busy(s) ? null
        : emptyState())),
      resolveMissingRecovery: (id) => update(id, (s) => (s.needsReview?.kind !== "recovery-data-missing" || busy(s) ? null
        : { draft: { ...s.draft, requestId: newRequestId(), submittedBasis: null }, error: null, success: null, needsReview: null })),
    };
  }, {
    name: COMMIT_STATE_KEY,
    version: COMMIT_STATE_VERSION,
    storage: jsonStorage,
    partialize: (state) => ({ byRepo: inDesktopShell() ? state.byRepo : {} }),
    // Every stored entry is checked on load, of this version as of any older one.
    migrate: (persisted) => persisted as { byRepo: Record<string, CommitState> },
    merge: (persisted, current) => ({ ...current, byRepo: loadCommitStates(persisted) }),
  }));
}
