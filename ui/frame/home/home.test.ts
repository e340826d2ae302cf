import { describe, expect, it } from "vitest";
import type { OperationRecord, Repository, RepositoryStatus } from "../../bridge/records";
import {
  attentionGroups, branchLine, changeBadges, homeHealthRead, inWorkspace, listedRepositories, progressNeedsRead, recentOperations, staleStatusIds, undoDecision,
} from "./homeModel";
import { createPreload } from "./preload";

const op = (fields: Partial<OperationRecord>): OperationRecord => ({
  id: "op1", repositoryId: "r1", type: "reset", intent: "Reset main", status: "succeeded", riskLevel: "destructive",
  startedAt: "2026-01-01T00:00:00Z", rollbackPlan: { available: true, checkpointId: "cp1" },
  affectedRefs: [{ ref: "refs/heads/other", before: "bbbb", after: "cccc" }, { ref: "refs/heads/main", before: "aaaa", after: "dddd" }],
  ...fields,
});

describe("home undo decision", () => {
  const cases: { name: string; op: OperationRecord; branch: string | null; want: ReturnType<typeof undoDecision> }[] = [
    { name: "risky reset targets the checked-out branch's earlier value, not the first moved ref", op: op({}), branch: "refs/heads/main",
      want: { kind: "preview", label: "undo", target: "aaaa" } },
    { name: "risky with the branch unmoved offers nothing", op: op({ affectedRefs: [{ ref: "refs/heads/other", before: "b" }] }), branch: "refs/heads/main", want: { kind: "none" } },
    { name: "risky on a detached head offers nothing", op: op({}), branch: null, want: { kind: "none" } },
    { name: "safe operation with moved refs restores at once", op: op({ riskLevel: "safe" }), branch: "refs/heads/main",
      want: { kind: "restore", label: "undo", checkpointId: "cp1" } },
    { name: "rolled back reads Restore", op: op({ riskLevel: "safe", status: "rolled-back" }), branch: null,
      want: { kind: "restore", label: "restore", checkpointId: "cp1" } },
    { name: "a plan without a checkpoint (a plain fetch) offers nothing", op: op({ riskLevel: "safe", rollbackPlan: { available: true } }), branch: "main", want: { kind: "none" } },
    { name: "no moved reference offers nothing", op: op({ riskLevel: "safe", affectedRefs: [] }), branch: "main", want: { kind: "none" } },
    { name: "failed offers nothing", op: op({ status: "failed" }), branch: "refs/heads/main", want: { kind: "none" } },
    { name: "unavailable plan offers nothing", op: op({ rollbackPlan: { available: false, checkpointId: "cp1" } }), branch: "refs/heads/main", want: { kind: "none" } },
  ];
  it.each(cases)("$name", ({ op: record, branch, want }) => expect(undoDecision(record, branch)).toEqual(want));
});

describe("recent operations", () => {
  it("drops failed background fetches only and sorts newest first", () => {
    const list = recentOperations([
      op({ id: "a", startedAt: "2026-01-01T00:00:01Z" }),
      op({ id: "bf-failed", intent: "background fetch", status: "failed", startedAt: "2026-01-01T00:00:05Z" }),
      op({ id: "bf-ok", intent: "background fetch", status: "succeeded", startedAt: "2026-01-01T00:00:03Z" }),
    ]);
    expect(list.map((o) => o.id)).toEqual(["bf-ok", "a"]);
  });

  it("reads again once for an unknown operation, then only on its final status", () => {
    const seen = new Set<string>();
    const listed = new Set(["known"]);
    const reads = [
      { operationId: "new", status: "executing" as const }, { operationId: "new", status: "executing" as const },
      { operationId: "known", status: "executing" as const }, { operationId: "new", status: "succeeded" as const },
    ].map((event) => progressNeedsRead(event, listed, seen));
    expect(reads).toEqual([true, false, false, true]);
  });
});

describe("card lines", () => {
  const status = (fields: Partial<RepositoryStatus>): RepositoryStatus => ({
    head: { kind: "branch", ref: "refs/heads/main", oid: "0123456789" }, staged: [], unstaged: [], untracked: [], conflicted: [],
    stashes: [], worktrees: [], submodules: [], ...fields });
  it("names the branch or the short detached oid, with the upstream counters", () => {
    expect(branchLine(status({ upstream: { ref: "origin/main", ahead: 2, behind: 1, diverged: true } })))
      .toEqual({ name: "main", detached: false, ahead: 2, behind: 1, diverged: true });
    expect(branchLine(status({ head: { kind: "detached", oid: "0123456789" } })).name).toBe("0123456");
  });
  it("lists only the non-zero change counts", () => {
    const entry = { id: "x", path: "x", kind: "modified", staged: false };
    expect(changeBadges(status({ unstaged: [entry, entry] }))).toEqual([{ key: "modified", count: 2 }]);
    expect(changeBadges(status({}))).toEqual([]);
  });
  it("groups attention by severity in fixed order, newest first inside", () => {
    const item = (id: string, severity: "urgent" | "action" | "info", createdAt: string) =>
      ({ id, kind: "conflict" as const, repositoryId: "r", title: id, description: "", severity, actionLabel: "", createdAt });
    const groups = attentionGroups([item("i", "info", "2026-01-01T00:00:00Z"), item("u1", "urgent", "2026-01-01T00:00:00Z"),
      item("u2", "urgent", "2026-01-02T00:00:00Z")]);
    expect(groups.map((g) => [g.severity, g.items.map((i) => i.id)])).toEqual([["urgent", ["u2", "u1"]], ["info", ["i"]]]);
  });
});

describe("preload", () => {
  it("retries a failing status read after 2 s and 4 s, then gives up until the catalogue changes", async () => {
    const waits: number[] = [];
    const tasks: (() => void)[] = [];
    let calls = 0;
    const gaveUp: string[] = [];
    const preload = createPreload({
      reads: ["status"], has: () => false,
      load: async () => { calls += 1; return false; },
      later: (ms, task) => { waits.push(ms); tasks.push(task); return () => undefined; },
      onGiveUp: (_read, id) => gaveUp.push(id),
    });
    const repos = [{ id: "r1", displayName: "r1", pathAlias: "/r1", type: "standard" as const, remotes: [], monitoringEnabled: true },
      { id: "bare", displayName: "b", pathAlias: "/b", type: "bare" as const, remotes: [], monitoringEnabled: true }];
    preload.catalogueChanged(repos);
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
    await settle();
    while (tasks.length > 0) { tasks.shift()?.(); await settle(); }
    expect({ calls, waits, gaveUp }).toEqual({ calls: 3, waits: [2000, 4000], gaveUp: ["r1"] });
    preload.catalogueChanged(repos);
    await settle();
    expect(calls).toBe(4);
  });

  it("reads again what went stale, and only that, when a stored answer changes", async () => {
    const stale = new Set<string>();
    const loaded: string[] = [];
    const preload = createPreload({
      reads: ["status"], has: (_read, id) => !stale.has(id),
      load: async (_read, id) => { loaded.push(id); stale.delete(id); return true; },
      later: () => () => undefined,
    });
    const repo = (id: string) => ({ id, displayName: id, pathAlias: `/${id}`, type: "standard" as const, remotes: [], monitoringEnabled: true });
    preload.catalogueChanged([repo("alpha"), repo("two")]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(loaded).toEqual([]);
    stale.add("alpha");
    preload.storedChanged();
    await new Promise((resolve) => setTimeout(resolve, 0));
    preload.storedChanged();
    expect(loaded).toEqual(["alpha"]);
  });

  it.each<[Record<string, { stale?: boolean } | undefined>, string]>([
    [{}, ""],
    [{ a: { stale: false }, b: undefined }, ""],
    [{ b: { stale: true }, a: { stale: true }, c: { stale: false } }, "a\nb"],
  ])("the stale statuses of %j are %j", (reads, expected) => {
    expect(staleStatusIds(reads)).toBe(expected);
  });
});

describe("workspaces", () => {
  const repo = (id: string, workspaceId?: string) => ({ id, displayName: id, workspaceId }) as unknown as Repository;
  const local = { id: "ws-local", name: "Local", color: "#000", repositoryIds: ["a", "b"], isDefault: true, sharedWithTeam: false };
  // The local workspace lists every catalogued repository, whatever workspace id a record names:
  // its count is theirs ("Local 2", never "Local 0"), and so is its filter.
  it("counts and filters by the repositories a workspace lists", () => {
    const repositories = [repo("a"), repo("b", "default")];
    expect(repositories.filter((r) => inWorkspace(local, r))).toHaveLength(2);
    expect(listedRepositories(repositories, "ws-local", [local]).map((r) => r.id)).toEqual(["a", "b"]);
    expect(listedRepositories(repositories, "other", [local]).map((r) => r.id)).toEqual([]);
  });
});

describe("homeHealthRead", () => {
  it("reads the stored report first, and the current one once a change came after the answer", () => {
    expect(homeHealthRead(false, undefined)).toBe("stored");
    expect(homeHealthRead(true, { stale: false })).toBe("held");
    // A merge stopped in a terminal after the report was read: the back end scans again.
    expect(homeHealthRead(true, { stale: true })).toBe("current");
  });
});
