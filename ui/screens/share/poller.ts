// Reading submitted changes again until the service settles them: one status read per
// operation at a time, and the background loop that picks the operations due, with a back-off
// of 2, 4, 8, 16 and then 30 seconds between reads of one operation.
import type { ShareOperation } from "../../bridge/records";
import { isTerminal } from "./protocol";
import { parseShareContext, type ShareOperationTracker, type TrackedShareOperation } from "./tracker";

export const POLL_TICK_MS = 1000;
export const READS_PER_TICK = 8;
const BACKOFF_BASE_MS = 2000;
const BACKOFF_MAX_MS = 30_000;

export const backoffDelay = (polls: number) => Math.min(BACKOFF_MAX_MS, BACKOFF_BASE_MS * 2 ** Math.min(Math.max(polls, 0), 30));

export interface OperationStatusClient {
  getShareOperation(orgId: string, shareId: string, operationId: string): Promise<ShareOperation>;
}

export interface PollDependencies {
  tracker: ShareOperationTracker;
  // The signed-in account's id, or null.
  signedInAccount(): string | null;
  now?: () => number;
}

export interface DueOperation { context: string; entry: TrackedShareOperation }

// The non-terminal operations of the account whose back-off has passed, observed longest ago
// first, at most `limit`.
export function dueOperations(byContext: Record<string, TrackedShareOperation[]>, accountId: string, now: number,
  limit = READS_PER_TICK): DueOperation[] {
  const due: DueOperation[] = [];
  for (const [context, list] of Object.entries(byContext)) {
    if (parseShareContext(context)?.accountId !== accountId) continue;
    for (const entry of list) {
      if (isTerminal(entry.operation)) continue;
      if (now - Date.parse(entry.observedAt) >= backoffDelay(entry.polls)) due.push({ context, entry });
    }
  }
  due.sort((a, b) => (a.entry.observedAt < b.entry.observedAt ? -1 : a.entry.observedAt > b.entry.observedAt ? 1 : 0));
  return due.slice(0, limit);
}

const running = new WeakMap<object, Map<string, Promise<void>>>();

// One status read; a second request for the same operation joins the running one. A failed
// read keeps the operation as it was and marks the check failed; an answer that arrives once
// another account is signed in is dropped.
export function pollShareOperation(client: OperationStatusClient, context: string, operationId: string,
  deps: PollDependencies): Promise<void> {
  let reads = running.get(client);
  if (!reads) running.set(client, (reads = new Map()));
  const key = `${context}\u0000${operationId}`;
  const joined = reads.get(key);
  if (joined) return joined;
  const read = readOnce(client, context, operationId, deps).finally(() => reads.delete(key));
  reads.set(key, read);
  return read;
}

async function readOnce(client: OperationStatusClient, context: string, operationId: string, deps: PollDependencies) {
  const parsed = parseShareContext(context);
  if (!parsed || parsed.orgId === "" || parsed.shareId === "") return;
  const { accountId } = parsed;
  if (deps.signedInAccount() !== accountId) return;
  const tracked = () => deps.tracker.getState().byContext[context]?.find((entry) => entry.operation.id === operationId);
  const entry = tracked();
  if (!entry || isTerminal(entry.operation)) return;
  const now = deps.now ?? (() => Date.now());
  let answer: ShareOperation | null = null;
  try {
    answer = await client.getShareOperation(parsed.orgId, parsed.shareId, operationId);
  } catch {
    answer = null;
  }
  if (deps.signedInAccount() !== accountId) return;
  if (answer) deps.tracker.getState().observe(context, answer, now(), false);
  else {
    const current = tracked();
    if (current) deps.tracker.getState().observe(context, current.operation, now(), true);
  }
}

export interface PollerLoop {
  tick(): Promise<void>;
  stop(): void;
}

// The loop's ticks: a tick that finds the last one still running does nothing; the reads of a
// tick run one after another, and stopping ends the tick between two reads.
export function createPollerLoop(client: OperationStatusClient, accountId: string, deps: PollDependencies): PollerLoop {
  let stopped = false;
  let busy = false;
  const now = deps.now ?? (() => Date.now());
  return {
    async tick() {
      if (busy || stopped) return;
      busy = true;
      try {
        for (const { context, entry } of dueOperations(deps.tracker.getState().byContext, accountId, now())) {
          if (stopped) break;
          await pollShareOperation(client, context, entry.operation.id, deps);
        }
      } finally {
        busy = false;
      }
    },
    stop() { stopped = true; },
  };
}

// Every non-terminal operation of one context read at once (a row's "Refresh").
export function pollContextNow(client: OperationStatusClient, context: string, deps: PollDependencies): Promise<void[]> {
  const list = deps.tracker.getState().byContext[context] ?? [];
  return Promise.all(list.filter((entry) => !isTerminal(entry.operation))
    .map((entry) => pollShareOperation(client, context, entry.operation.id, deps)));
}
