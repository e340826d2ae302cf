// The changes submitted to the sharing service, per share, until the service settles them:
// each apply's `ShareOperation` is recorded under its share's context and read again by the
// poller. Kept in local storage, so that a change submitted before a restart is still followed.
import { createStore, type StoreApi } from "zustand/vanilla";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import type { ShareOperation } from "../../bridge/records";
import { isRecord, safeStorage, type KeyValueStorage } from "../../stores/storage";
import { isTerminal } from "./protocol";

export const SHARE_OPERATIONS_KEY = "vantorel.share-operations.v1";
export const SHARE_OPERATIONS_VERSION = 1;
export const KEPT_TERMINAL = 8;
export const TERMINAL_KEPT_FOR_MS = 86_400_000;

export interface TrackedShareOperation {
  operation: ShareOperation;
  // Status reads so far.
  polls: number;
  submittedAt: string;
  observedAt: string;
  // The last status read failed.
  checkFailed: boolean;
}

export interface ShareContext { accountId: string; orgId: string; shareId: string }

const SEPARATOR = "\u0000";
export const shareContextKey = ({ accountId, orgId, shareId }: ShareContext) => [accountId, orgId, shareId].join(SEPARATOR);
export function parseShareContext(key: string): ShareContext | null {
  const parts = key.split(SEPARATOR);
  return parts.length === 3 ? { accountId: parts[0], orgId: parts[1], shareId: parts[2] } : null;
}

export interface ShareOperationTrackerState {
  // Newest first.
  byContext: Record<string, TrackedShareOperation[]>;
  // Grows by one whenever an operation becomes terminal.
  settledSeq: number;
  record(context: string, operation: ShareOperation, time?: number): void;
  observe(context: string, operation: ShareOperation, time?: number, checkFailed?: boolean): void;
  forget(context: string, operationId: string): void;
}
export type ShareOperationTracker = StoreApi<ShareOperationTrackerState>;

// Every entry still running, then the terminal ones observed within a day, at most eight, in
// the list's order.
export function trimTracked(list: readonly TrackedShareOperation[], time: number): TrackedShareOperation[] {
  let terminal = 0;
  return list.filter((entry) => {
    if (!isTerminal(entry.operation)) return true;
    const age = time - Date.parse(entry.observedAt);
    if (!(age < TERMINAL_KEPT_FOR_MS) || terminal >= KEPT_TERMINAL) return false;
    terminal += 1;
    return true;
  });
}

const isText = (value: unknown): value is string => typeof value === "string";

// A stored entry is kept only when it still reads as one.
function readTracked(value: unknown): TrackedShareOperation | null {
  if (!isRecord(value) || !isRecord(value.operation)) return null;
  const { operation, polls, submittedAt, observedAt, checkFailed } = value;
  if (!isText(operation.id) || !isText(operation.orgId) || !isText(operation.kind) || !isText(operation.state)) return null;
  if (typeof polls !== "number" || !Number.isFinite(polls) || polls < 0) return null;
  if (!isText(submittedAt) || !isText(observedAt) || Number.isNaN(Date.parse(observedAt))) return null;
  return { operation: operation as unknown as ShareOperation, polls, submittedAt, observedAt, checkFailed: checkFailed === true };
}

export function loadTracked(persisted: unknown): Record<string, TrackedShareOperation[]> {
  const byContext = isRecord(persisted) && isRecord(persisted.byContext) ? persisted.byContext : {};
  const out: Record<string, TrackedShareOperation[]> = {};
  for (const [key, list] of Object.entries(byContext)) {
    if (!parseShareContext(key) || !Array.isArray(list)) continue;
    const entries = list.map(readTracked).filter((entry): entry is TrackedShareOperation => entry !== null);
    if (entries.length > 0) out[key] = entries;
  }
  return out;
}

// Writes wait for the end of the current task, so that the status reads of one poller tick are
// stored once; a page that goes away stores what is pending first.
function writeBehind(storage: KeyValueStorage): StateStorage {
  const pending = new Map<string, string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    for (const [name, value] of pending) storage.setItem(name, value);
    pending.clear();
  };
  if (typeof window !== "undefined") window.addEventListener("pagehide", flush);
  return {
    getItem: (name) => pending.get(name) ?? storage.getItem(name),
    setItem: (name, value) => {
      pending.set(name, value);
      timer ??= setTimeout(flush, 0);
    },
    removeItem: (name) => {
      pending.delete(name);
      storage.removeItem(name);
    },
  };
}

export function createShareOperationTracker(options: { storage?: KeyValueStorage } = {}): ShareOperationTracker {
  const jsonStorage = createJSONStorage<{ byContext: Record<string, TrackedShareOperation[]> }>(() => writeBehind(safeStorage(options.storage)));
  return createStore<ShareOperationTrackerState>()(persist((set, get) => {
    const put = (context: string, list: TrackedShareOperation[], settled: boolean) => set((s) => {
      const byContext = { ...s.byContext };
      if (list.length === 0) delete byContext[context];
      else byContext[context] = list;
      return { byContext, settledSeq: s.settledSeq + (settled ? 1 : 0) };
    });
    return {
      byContext: {},
      settledSeq: 0,
      record: (context, operation, time = Date.now()) => {
        const at = new Date(time).toISOString();
        const earlier = (get().byContext[context] ?? []).filter((entry) => entry.operation.id !== operation.id);
        const entry: TrackedShareOperation = { operation, polls: 0, submittedAt: at, observedAt: at, checkFailed: false };
        put(context, trimTracked([entry, ...earlier], time), isTerminal(operation));
      },
      observe: (context, operation, time = Date.now(), checkFailed = false) => {
        const list = get().byContext[context] ?? [];
        const index = list.findIndex((entry) => entry.operation.id === operation.id);
        if (index < 0) return;
        const stored = list[index];
        const wasTerminal = isTerminal(stored.operation);
        // A terminal state never goes back.
        if (wasTerminal && !isTerminal(operation)) return;
        const next = [...list];
        next[index] = { ...stored, operation, polls: stored.polls + 1, observedAt: new Date(time).toISOString(), checkFailed };
        put(context, trimTracked(next, time), !wasTerminal && isTerminal(operation));
      },
      forget: (context, operationId) => {
        const list = get().byContext[context];
        if (list) put(context, list.filter((entry) => entry.operation.id !== operationId), false);
      },
    };
  }, {
    name: SHARE_OPERATIONS_KEY,
    version: SHARE_OPERATIONS_VERSION,
    storage: jsonStorage,
    partialize: (state) => ({ byContext: state.byContext }),
    migrate: (persisted) => persisted as { byContext: Record<string, TrackedShareOperation[]> },
    merge: (persisted, current) => ({ ...current, byContext: loadTracked(persisted) }),
  }));
}

export const shareOperationTracker = createShareOperationTracker();
