// What needs the person's attention, computed from what the store holds of each repository:
// its status, its last health report, its recovery checkpoints and the newest operation's
// checkpoint. The scan only makes sure those reads ran; the feed follows every later answer.
import type { AttentionItem, AttentionSeverity } from "../../bridge/records";
import { describeError } from "../../bridge/errors";
import { known, type Concern, type SliceContext } from "./context";
import { changedPathCount } from "./status";
import type { AppDataActions, AppDataFields, DataClient, ReadSlot } from "./types";

const TWO_DAYS_MS = 172_800_000;
// "{name} is {status}" as a sentence: the report's status words read as states of the repository.
const HEALTH_STATES: Record<string, string> = {
  attention: "needs attention", damaged: "is damaged", "recovery-required": "needs recovery",
};
const UNREADABLE_TITLES = {
  status: "its status could not be read",
  health: "its health report could not be read",
  capsules: "its recovery checkpoints could not be read",
} as const;

type FeedInput = Pick<AppDataFields, "repositories" | "statusReadByRepo" | "healthReadByRepo" | "capsulesReadByRepo" | "keptTipByRepo">;

// The feed, most urgent first, in catalogue order within a severity. A repository whose state
// cannot be read stays in it with an item that says why; a read the back end does not serve
// yet only leaves its items out.
export function attentionFeed(input: FeedInput, now: Date): AttentionItem[] {
  const createdAt = now.toISOString();
  const items: AttentionItem[] = [];
  for (const repository of input.repositories) {
    const id = repository.id;
    const name = repository.displayName;
    const unreadable = (read: keyof typeof UNREADABLE_TITLES, slot: ReadSlot<unknown> | undefined) => {
      if (!slot?.error || slot.unserved) return;
      items.push({ id: `at-unreadable-${read}-${id}`, kind: "read-failed", repositoryId: id,
        title: `${name}: ${UNREADABLE_TITLES[read]}`, description: slot.error,
        severity: "action", actionLabel: "Open Doctor", createdAt });
    };
    const statusSlot = input.statusReadByRepo[id];
    unreadable("status", statusSlot);
    const status = statusSlot?.value;
    const inProgress = status?.inProgress;
    if (inProgress) {
      const step = inProgress.step ? `: step ${inProgress.step.current} of ${inProgress.step.total}` : "";
      const n = inProgress.conflictedPaths?.length ?? 0;
      const kept = input.keptTipByRepo[id];
      const sentence = kept?.kind === "kept" ? ` The original tip is preserved in checkpoint ${kept.checkpointId}.`
        : kept?.kind === "unknown" ? ` Whether a checkpoint keeps the original tip could not be checked: ${kept.reason}` : "";
      items.push({ id: `at-inprogress-${id}`, kind: inProgress.kind === "merge" || inProgress.kind === "rebase" ? "conflict" : "interrupted-operation",
        repositoryId: id, title: `${name}: ${inProgress.kind} in progress${step}`,
        description: `${n} conflicted files.${sentence}`, severity: "urgent", actionLabel: "Resolve conflicts", createdAt });
    } else if (status) {
      const n = changedPathCount(status);
      if (n > 0) {
        items.push({ id: `at-dirty-${id}`, kind: "uncommitted-work", repositoryId: id,
          title: `${n} uncommitted ${n === 1 ? "change" : "changes"} in ${name}`,
          description: `${status.staged.length} staged, ${status.unstaged.length} modified, ${status.untracked.length} untracked.`,
          severity: "info", actionLabel: "Resume work", createdAt });
      }
    }
    const healthSlot = input.healthReadByRepo[id];
    unreadable("health", healthSlot);
    const health = known(healthSlot);
    if (health && health.status !== "healthy" && health.status !== "unknown") {
      items.push({ id: `at-health-${id}`, kind: "health-warning", repositoryId: id, title: `${name} ${HEALTH_STATES[health.status] ?? `is ${health.status}`}`,
        description: health.recommendedAction?.description || "Doctor found issues that need attention.",
        severity: health.criticalFindings > 0 ? "urgent" : "action", actionLabel: "Open Doctor", createdAt });
    }
    const capsulesSlot = input.capsulesReadByRepo[id];
    unreadable("capsules", capsulesSlot);
    for (const capsule of capsulesSlot?.value ?? []) {
      if (capsule.pinned || !capsule.retentionExpiresAt) continue;
      const ends = Date.parse(capsule.retentionExpiresAt);
      if (!(ends - now.getTime() < TWO_DAYS_MS)) continue;
      items.push({ id: `at-cap-${capsule.id}`, kind: "recovery-expiring", repositoryId: id,
        title: `Recovery checkpoint expires soon in ${name}`,
        description: `"${capsule.label}" is removed the next time Vantorel starts. Pin it there to keep it.`,
        severity: "info", actionLabel: "Open capsules", createdAt });
    }
  }
  const rank: Record<AttentionSeverity, number> = { urgent: 0, action: 1, info: 2 };
  return items.map((item, at) => ({ item, at }))
    .sort((a, b) => rank[a.item.severity] - rank[b.item.severity] || a.at - b.at)
    .map(({ item }) => item);
}

export type AttentionActions = Pick<AppDataActions, "refreshAttention"> & {
  // The feed again from what is stored, once a scan has run.
  recomputeAttention(): void;
  // A change was announced: a scan under way reads again after it ends.
  noteChangeDuringScan(): void;
};

export function attentionConcern(ctx: SliceContext, reads: {
  status(client: DataClient, id: string): Promise<unknown>;
  health(client: DataClient, id: string): Promise<unknown>;
  capsules(client: DataClient, id: string): Promise<unknown>;
  keptTip(client: DataClient, id: string): Promise<unknown>;
}): Concern<AttentionActions> {
  const { get, set, log, now } = ctx;
  let scanned = false;
  let pending: Promise<void> | undefined;
  let again = false;

  const scanOnce = async (client: DataClient) => {
    for (const repository of get().repositories) {
      const id = repository.id;
      // A status read that no announced change has outdated answers as a new one would: on a
      // large working tree a second read is a second answer of megabytes to take in.
      const status = get().statusReadByRepo[id];
      if (!status || status.error || status.stale || status.value === undefined) await reads.status(client, id);
      const health = get().healthReadByRepo[id];
      if (!health || health.error || health.stale || health.value === undefined) await reads.health(client, id);
      await reads.capsules(client, id);
      if (get().statusReadByRepo[id]?.value?.inProgress) await reads.keptTip(client, id);
    }
  };

  const actions: AttentionActions = {
    refreshAttention: (client) => {
      if (pending) {
        again = true;
        return pending;
      }
      pending = (async () => {
        try {
          do {
            again = false;
            await scanOnce(client);
            scanned = true;
            set({ attention: attentionFeed(get(), new Date(now())), attentionError: null });
          } while (again);
        } catch (error) {
          log.warn("[vantorel] attention refresh failed:", error);
          set({ attentionError: describeError(error).display });
        } finally {
          pending = undefined;
        }
      })();
      return pending;
    },
    recomputeAttention: () => {
      if (scanned) set({ attention: attentionFeed(get(), new Date(now())) });
    },
    noteChangeDuringScan: () => {
      if (pending) again = true;
    },
  };
  return { actions, forget: () => undefined };
}
