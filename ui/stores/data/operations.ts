// Operations and their checkpoints, per repository: the background fetch, the recovery
// checkpoints, whether the newest operation of ours kept the original tip, and the undo of
// the newest operation the person started.
import { isUnservedCommand } from "../../bridge/client";
import { COMMANDS } from "../../bridge/commands";
import { describeError } from "../../bridge/errors";
import {
  BACKGROUND_FETCH_INTENT, backgroundFetchDue, backgroundFetchRequestId, afterBackgroundFetch, IMPLICIT_INTENTS, trackBackgroundFetch,
} from "../backgroundFetch";
import { currentBranch, remoteChoice } from "../remoteChoice";
import { answered, failed, type Concern, type SliceContext } from "./context";
import type { OperationRecord } from "../../bridge/records";
import type { AppDataActions, DataClient, KeptTip } from "./types";

// Operation types that stop with work in progress after taking a checkpoint of the original tip.
const CHECKPOINTED_STOPPING_TYPES = new Set(["merge", "pull", "rebase", "interactive-rebase", "cherry-pick", "revert"]);

export type OperationActions = Pick<AppDataActions,
  "backgroundFetch" | "resetBackgroundFetchBackoff" | "loadCapsules" | "loadKeptTip" | "undoLastOperation">;

// The one operation of a repository an undo restores, for the toolbar and the Activity centre
// alike: the newest the person started, newest first in `records` (operations the interface
// starts by itself, the background fetch, are passed over). When that one cannot be undone (it
// failed, was rolled back, or took no checkpoint), none: nothing older is restored over the
// newer work.
export function undoTarget(records: readonly OperationRecord[], repositoryId: string): OperationRecord | null {
  const newest = records.find((op) => op.repositoryId === repositoryId && !IMPLICIT_INTENTS.has(op.intent));
  if (!newest || !newest.rollbackPlan?.available || !newest.rollbackPlan.checkpointId) return null;
  return newest.status === "succeeded" || newest.status === "partially-succeeded" ? newest : null;
}

export function operationsConcern(ctx: SliceContext, after: {
  fetched(client: DataClient, id: string): Promise<unknown>;
  recovery(client: DataClient, id: string): void;
}): Concern<OperationActions> {
  const { get, set, setIn, now, catalogued } = ctx;
  const actions: OperationActions = {
    backgroundFetch: async (client, id) => {
      const repository = get().repositories.find((r) => r.id === id);
      if (!repository || repository.type === "bare") return;
      const failuresSoFar = Math.max(0, Math.floor(get().backgroundFetchFailuresByRepo[id] ?? 0));
      const at = now();
      if (!backgroundFetchDue(get().lastFetchAttemptByRepo[id], failuresSoFar, at)) return;
      const status = get().statusByRepo[id];
      if (status?.inProgress) return;
      const parameters = remoteChoice({ remotes: repository.remotes.map((r) => r.name),
        branch: currentBranch(status?.head), upstreamRef: status?.upstream?.ref }).fetchParameters;
      if (!parameters) return;
      setIn("lastFetchAttemptByRepo", id, at);
      // Shown while it runs: a fetch, pull or push pressed meanwhile would find the lease taken.
      setIn("backgroundFetchRunningByRepo", id, true);
      let succeeded = false;
      try {
        const run = client.executeDirectOperation({ repositoryId: id, type: "fetch",
          intent: BACKGROUND_FETCH_INTENT, parameters, requestId: backgroundFetchRequestId(id, at) });
        trackBackgroundFetch(id, run);
        const operation = await run;
        succeeded = operation.status === "succeeded";
      } catch {
        // Counted below; a background fetch never reports to the user.
      }
      if (!catalogued(id)) return;
      setIn("backgroundFetchRunningByRepo", id, false);
      if (!succeeded) {
        setIn("backgroundFetchFailuresByRepo", id, failuresSoFar + 1);
        return;
      }
      setIn("backgroundFetchFailuresByRepo", id, 0);
      await after.fetched(client, id);
    },

    resetBackgroundFetchBackoff: (id) => {
      if ((get().backgroundFetchFailuresByRepo[id] ?? 0) !== 0) setIn("backgroundFetchFailuresByRepo", id, 0);
    },

    loadCapsules: async (client, id) => {
      try {
        const capsules = await client.listCapsules(id);
        if (catalogued(id)) setIn("capsulesReadByRepo", id, answered(capsules, now()));
        return true;
      } catch (error) {
        const unserved = isUnservedCommand(error, COMMANDS.listCapsules.command);
        if (catalogued(id)) set((s) => ({ capsulesReadByRepo: { ...s.capsulesReadByRepo,
          [id]: { ...failed(s.capsulesReadByRepo[id], error), unserved } } }));
        return false;
      } finally {
        after.recovery(client, id);
      }
    },

    // Only an operation of ours that stops part-way after checkpointing keeps the original tip;
    // one started in a terminal has no checkpoint. A journal that cannot be read is no answer.
    loadKeptTip: async (client, id) => {
      let kept: KeptTip;
      try {
        const newest = (await client.listOperations(id, { limit: 1 }))[0];
        const checkpointId = newest && CHECKPOINTED_STOPPING_TYPES.has(newest.type) ? newest.rollbackPlan?.checkpointId : undefined;
        kept = checkpointId ? { kind: "kept", checkpointId } : { kind: "none" };
      } catch (error) {
        kept = { kind: "unknown", reason: describeError(error).display };
      }
      if (catalogued(id)) setIn("keptTipByRepo", id, kept);
      after.recovery(client, id);
      return kept;
    },

    undoLastOperation: async (client, id) => {
      const target = undoTarget(await client.listOperations(id), id);
      const checkpointId = target?.rollbackPlan?.checkpointId;
      if (!target || !checkpointId) return null;
      return afterBackgroundFetch(id, () => client.restore({ repositoryId: id, checkpointId, domains: ["complete"] }));
    },
  };
  return { actions, forget: () => undefined };
}
