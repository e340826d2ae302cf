// The health report of each repository (its checkpoint count and Safe Mode among it): a scan
// through the read gate, or the last stored report. A report read before an operation that
// took a checkpoint is read again after it.
import { isUnservedCommand } from "../../bridge/client";
import { COMMANDS } from "../../bridge/commands";
import type { HealthReport } from "../../bridge/records";
import { createGate } from "../gate";
import { answered, failed, type Concern, type SliceContext } from "./context";
import type { AppDataActions, DataClient } from "./types";

export type HealthActions = Pick<AppDataActions, "loadHealth" | "loadCachedHealth"> & {
  // A change was announced: a scan under way may have read the state before it (a checkpoint
  // the operation took missing from its count), so it is read again once it ends.
  markHealthChanged(id: string): void;
};

export const healthSignature = (report: HealthReport) =>
  [report.status, report.criticalFindings, report.recommendedAction?.description ?? ""].join("|");

export function healthConcern(ctx: SliceContext, onHealth: (client: DataClient, id: string, changedSignature: boolean) => void):
  Concern<HealthActions> {
  const { get, set, log, now } = ctx;
  const pending = new Map<string, Promise<boolean>>();
  const tokens = new Map<string, symbol>();
  // Scans answered per repository, so that a stored-report lookup can tell whether one
  // answered while it ran: the stored report it answers may predate that scan's answer.
  const scansAnswered = new Map<string, number>();
  // Changed while a read ran: what that read answers may be older than the change.
  const again = new Set<string>();
  const gate = createGate(2);

  const store = (id: string, report: HealthReport) => {
    set((s) => ({
      healthByRepo: { ...s.healthByRepo, [id]: report },
      healthReadByRepo: { ...s.healthReadByRepo, [id]: answered(report, now()) },
      healthLoadedByRepo: { ...s.healthLoadedByRepo, [id]: true },
    }));
  };
  const storeFailure = (id: string, error: unknown, command: string) => {
    const unserved = isUnservedCommand(error, command);
    set((s) => ({ healthReadByRepo: { ...s.healthReadByRepo, [id]: { ...failed(s.healthReadByRepo[id], error), unserved } } }));
  };

  const actions: HealthActions = {
    loadHealth: (client, id, options) => {
      const running = pending.get(id);
      if (running) {
        if (options?.fresh) again.add(id);
        return running;
      }
      const token = Symbol("health read");
      tokens.set(id, token);
      const read = (async () => {
        let ok = false;
        try {
          const report = await gate.run(() => client.getHealth(id));
          if (tokens.get(id) !== token) return false;
          const before = get().healthByRepo[id];
          store(id, report);
          onHealth(client, id, !before || healthSignature(before) !== healthSignature(report));
          ok = true;
        } catch (error) {
          log.warn(`[vantorel] getHealth(${id}) failed:`, error);
          if (tokens.get(id) === token) storeFailure(id, error, COMMANDS.getHealth.command);
        } finally {
          scansAnswered.set(id, (scansAnswered.get(id) ?? 0) + 1);
          if (tokens.get(id) === token) {
            tokens.delete(id);
            pending.delete(id);
          }
        }
        if (again.delete(id) && ctx.catalogued(id)) return actions.loadHealth(client, id);
        return ok;
      })();
      pending.set(id, read);
      return read;
    },

    loadCachedHealth: async (client, id) => {
      // A scan that answered meanwhile answers for the repository: the lookup may have read the
      // store before that scan wrote its report, and its "none", older report or failure would
      // otherwise replace the scan's answer for good. A scan still running overwrites it.
      const scans = scansAnswered.get(id) ?? 0;
      const overtaken = () => (scansAnswered.get(id) ?? 0) !== scans;
      try {
        const report = await client.getLastHealth(id);
        if (overtaken()) return true;
        if (report) {
          store(id, report);
        } else {
          set((s) => {
            const healthByRepo = { ...s.healthByRepo };
            delete healthByRepo[id];
            return { healthByRepo, healthReadByRepo: { ...s.healthReadByRepo, [id]: { value: undefined, error: null, readAt: now(), stale: false } },
              healthLoadedByRepo: { ...s.healthLoadedByRepo, [id]: true } };
          });
        }
        onHealth(client, id, false);
        return true;
      } catch (error) {
        log.warn(`[vantorel] getLastHealth(${id}) failed:`, error);
        if (overtaken()) return false;
        storeFailure(id, error, COMMANDS.getLastHealth.command);
        onHealth(client, id, false);
        return false;
      }
    },
    markHealthChanged: (id) => {
      if (pending.has(id)) again.add(id);
      const slot = get().healthReadByRepo[id];
      if (slot && !slot.stale) set((s) => ({ healthReadByRepo: { ...s.healthReadByRepo, [id]: { ...slot, stale: true } } }));
    },
  };

  return {
    actions,
    forget: (id) => {
      pending.delete(id);
      tokens.delete(id);
      again.delete(id);
      scansAnswered.delete(id);
    },
  };
}
