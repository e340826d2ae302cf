import { describe, expect, it } from "vitest";
import type { HealthReport, Repository, RepositoryStatus } from "../../bridge/records";
import { attentionFeed } from "./attention";
import type { KeptTip, ReadSlot } from "./types";

const now = new Date("2026-01-10T12:00:00.000Z");
const entries = (n: number, list = "") => Array.from({ length: n }, (_, i) => ({ id: `${list}${i}`, path: `${list}${i}` }));
const status = (over: Record<string, unknown> = {}) =>
  ({ staged: [], unstaged: [], untracked: [], conflicted: [], ...over }) as unknown as RepositoryStatus;
const report = (over: Partial<HealthReport>): HealthReport => ({ status: "healthy", confidence: "high", lastScanAt: "", criticalFindings: 0,
  safeMode: false, capsuleStatus: { count: 0, totalSizeBytes: 0 }, groups: [], atRiskWork: [], recoverySources: [], ...over });
const good = <T>(value: T): ReadSlot<T> => ({ value, error: null, readAt: 1, stale: false });
const bad = <T>(error: string, unserved = false): ReadSlot<T> => ({ value: undefined, error, readAt: null, stale: false, unserved });

describe("attention feed", () => {
  it("orders by severity, keeps unreadable repositories with the reason, and states a checkpoint only when known", () => {
    const repositories = [{ id: "a", displayName: "Alpha" }, { id: "b", displayName: "Beta" }, { id: "c", displayName: "Gamma" },
      { id: "d", displayName: "Delta" }, { id: "e", displayName: "Epsilon" }] as Repository[];
    const items = attentionFeed({
      repositories,
      statusReadByRepo: {
        // One file partly staged: in the staged and the modified list, one change.
        a: good(status({ staged: entries(1, "s"), unstaged: [...entries(1, "s"), ...entries(1, "m")], untracked: entries(1, "u") })),
        b: good(status({ unstaged: entries(3), inProgress: { kind: "merge", conflictedPaths: ["x", "y"] } })),
        c: good(status({ inProgress: { kind: "cherry-pick", step: { current: 1, total: 3 }, conflictedPaths: ["z"] } })),
        d: bad("VNT-GIT-0001: git status failed"),
        e: good(status({ inProgress: { kind: "rebase", conflictedPaths: [] } })),
      },
      keptTipByRepo: { b: { kind: "kept", checkpointId: "chk-7" }, c: { kind: "none" }, e: { kind: "unknown", reason: "the journal is locked" } } as Record<string, KeptTip>,
      healthReadByRepo: {
        a: good(report({ status: "attention" })),
        c: good(report({ status: "damaged", criticalFindings: 2, recommendedAction: { label: "Repair", description: "Run repair." } })),
        d: bad("Command health_last not found", true),
      },
      capsulesReadByRepo: {
        a: good([
          { id: "k1", type: "standard", createdAt: "", label: "Before rebase", pinned: false, retentionExpiresAt: "2026-01-11T12:00:00.000Z" },
          { id: "k2", type: "standard", createdAt: "", label: "Pinned", pinned: true, retentionExpiresAt: "2026-01-10T13:00:00.000Z" },
          { id: "k3", type: "standard", createdAt: "", label: "Later", pinned: false, retentionExpiresAt: "2026-01-13T12:00:00.000Z" },
          { id: "k4", type: "standard", createdAt: "", label: "Forever", pinned: false, retentionExpiresAt: null },
        ]),
        b: bad("capsule folder unreadable"),
      },
    }, now);
    expect(items.map((i) => [i.id, i.kind, i.severity, i.title, i.description, i.actionLabel])).toEqual([
      ["at-inprogress-b", "conflict", "urgent", "Beta: merge in progress", "2 conflicted files. The original tip is preserved in checkpoint chk-7.", "Resolve conflicts"],
      ["at-inprogress-c", "interrupted-operation", "urgent", "Gamma: cherry-pick in progress: step 1 of 3", "1 conflicted files.", "Resolve conflicts"],
      ["at-health-c", "health-warning", "urgent", "Gamma is damaged", "Run repair.", "Open Doctor"],
      ["at-inprogress-e", "conflict", "urgent", "Epsilon: rebase in progress",
        "0 conflicted files. Whether a checkpoint keeps the original tip could not be checked: the journal is locked", "Resolve conflicts"],
      ["at-health-a", "health-warning", "action", "Alpha needs attention", "Doctor found issues that need attention.", "Open Doctor"],
      ["at-unreadable-capsules-b", "read-failed", "action", "Beta: its recovery checkpoints could not be read", "capsule folder unreadable", "Open Doctor"],
      ["at-unreadable-status-d", "read-failed", "action", "Delta: its status could not be read",
        "VNT-GIT-0001: git status failed", "Open Doctor"],
      ["at-dirty-a", "uncommitted-work", "info", "3 uncommitted changes in Alpha", "1 staged, 2 modified, 1 untracked.", "Resume work"],
      ["at-cap-k1", "recovery-expiring", "info", "Recovery checkpoint expires soon in Alpha",
        '"Before rebase" is removed the next time Vantorel starts. Pin it there to keep it.', "Open capsules"],
    ]);
    expect(new Set(items.map((i) => i.createdAt))).toEqual(new Set([now.toISOString()]));
  });
});
