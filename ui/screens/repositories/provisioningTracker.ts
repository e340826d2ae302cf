// One tracker per dialog and job kind: each start is an attempt; events and a cancel that come
// before the start has answered its job id are held until it does, and a detached attempt's
// events are never delivered.
import type { ProvisioningKind, ProvisioningProgress } from "../../bridge/records";

export const EARLY_EVENT_LIMIT = 500;
const FINAL = new Set(["succeeded", "failed", "cancelled"]);

interface Attempt { sequence: number; jobId: string | null; cancelBeforeId: boolean; detached: boolean }

export interface TrackerDeps {
  kind: ProvisioningKind;
  cancelJob(jobId: string): Promise<boolean>;
  deliver(event: ProvisioningProgress): void;
}

export function createProvisioningTracker(deps: TrackerDeps) {
  const attempts: Attempt[] = [];
  let current: Attempt | null = null;
  let early: ProvisioningProgress[] = [];
  let sequence = 0;

  const remove = (attempt: Attempt) => {
    const at = attempts.indexOf(attempt);
    if (at >= 0) attempts.splice(at, 1);
    if (current === attempt) current = null;
  };

  const handle = (attempt: Attempt, event: ProvisioningProgress) => {
    const deliver = current === attempt && !attempt.detached;
    if (FINAL.has(event.state)) remove(attempt);
    if (deliver) deps.deliver(event);
  };

  const cancelAttempt = async (attempt: Attempt | null): Promise<boolean> => {
    if (!attempt) return false;
    if (attempt.jobId === null) {
      attempt.cancelBeforeId = true;
      return true;
    }
    return deps.cancelJob(attempt.jobId).catch(() => false);
  };

  return {
    async start(startJob: () => Promise<string>): Promise<string> {
      const attempt: Attempt = { sequence: (sequence += 1), jobId: null, cancelBeforeId: false, detached: false };
      attempts.push(attempt);
      current = attempt;
      let jobId: string;
      try {
        jobId = await startJob();
      } catch (error) {
        remove(attempt);
        throw error;
      }
      attempt.jobId = jobId;
      if (attempt.cancelBeforeId) void deps.cancelJob(jobId).catch(() => false);
      const mine = early.filter((e) => e.jobId === jobId);
      early = early.filter((e) => e.jobId !== jobId);
      for (const event of mine) {
        if (!attempts.includes(attempt)) break;
        handle(attempt, event);
      }
      if (!attempts.some((a) => a.jobId === null)) early = [];
      return jobId;
    },
    observe(event: ProvisioningProgress) {
      if (event.kind !== deps.kind) return;
      const attempt = attempts.find((a) => a.jobId === event.jobId);
      if (attempt) { handle(attempt, event); return; }
      if (!attempts.some((a) => a.jobId === null)) return;
      early.push(event);
      if (early.length > EARLY_EVENT_LIMIT) early = early.slice(-EARLY_EVENT_LIMIT);
    },
    cancel: () => cancelAttempt(current),
    cancelAndDetach(): Promise<boolean> {
      const attempt = current;
      if (!attempt) return Promise.resolve(false);
      attempt.detached = true;
      current = null;
      return cancelAttempt(attempt);
    },
    isActive: () => current !== null,
    currentJobId: () => current?.jobId ?? null,
    clear() {
      for (const attempt of attempts) attempt.detached = true;
      current = null;
      early = [];
    },
    // For tests: how many early events are held.
    heldEvents: () => early.length,
  };
}

export type ProvisioningTracker = ReturnType<typeof createProvisioningTracker>;
