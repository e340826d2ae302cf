import { afterEach, describe, expect, it, vi } from "vitest";
import type { CommitNode, HealthReport, HistorySnapshotPage, RepositoryStatus } from "../bridge/records";
import { capsuleSummary, checkpointCount, createAppDataStore, healthScanWanted, providerReadStatus, safeModeState, type AppDataState, type AppDataStore, type DataClient, type ReadSlot, type SafeModeState } from "./appData";
import { afterBackgroundFetch, backgroundFetchDelay } from "./backgroundFetch";
import { NAVIGATION_KEY, createNavigationStore } from "./navigation";
import { flush, memoryStorage, scriptedClient } from "./testing";

const repo = (id: string, over: Record<string, unknown> = {}) =>
  ({ id, displayName: id, pathAlias: `/w/${id}`, type: "standard", remotes: [{ name: "origin" }], monitoringEnabled: false, ...over });
const status = (over: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [],
  stashes: [], worktrees: [], submodules: [], ...over,
} as RepositoryStatus);
const healthy: HealthReport = { status: "healthy", confidence: "high", lastScanAt: "2026-01-01T00:00:00Z", criticalFindings: 0,
  safeMode: false, capsuleStatus: { count: 0, totalSizeBytes: 0 }, groups: [], atRiskWork: [], recoverySources: [] };
const commits = (from: number, n: number): CommitNode[] =>
  Array.from({ length: n }, (_, i) => ({ oid: `o${from + i}`, shortOid: `o${from + i}`, subject: `c${from + i}`, parents: [], refs: [] }));
const page = (snapshotId: string, offset: number, n: number, total: number): HistorySnapshotPage =>
  ({ snapshotId, commits: commits(offset, n), offset, totalCommits: total, nextOffset: offset + n < total ? offset + n : null });

function setup({ repositories = [repo("a"), repo("b")], stored = {} as Record<string, string>, now = (): number => 1_000_000 } = {}) {
  const storage = memoryStorage(stored);
  const navigation = createNavigationStore({ storage });
  const log = { warn: vi.fn() };
  const deferred: (() => void)[] = [];
  const store = createAppDataStore({ navigation, storage, log, now, later: (_ms, task) => deferred.push(task) });
  store.setState({ repositories: repositories as never, ready: true });
  return { store, navigation, log, storage, runDeferred: () => deferred.splice(0).forEach((task) => task()) };
}

afterEach(() => vi.useRealTimers());

describe("status reads", () => {
  it("two reads answered in reverse order store only the second", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const first = store.getState().reconcileStatus(client, "a");
    const second = store.getState().reconcileStatus(client, "a");
    const [older, newer] = pending("getStatus");
    let firstDone = false;
    void first.then(() => { firstDone = true; });
    await older.answer(status({ headOid: "old" }));
    // The older answer waits for the newer read and writes nothing.
    expect(firstDone).toBe(false);
    expect(store.getState().statusByRepo.a).toBeUndefined();
    await newer.answer(status({ headOid: "new" }));
    await Promise.all([first, second]);
    expect(store.getState().statusByRepo.a.headOid).toBe("new");

    // And the other way round: the newer answer first, the older one dropped.
    const third = store.getState().reconcileStatus(client, "a");
    const fourth = store.getState().reconcileStatus(client, "a");
    const [late, early] = pending("getStatus").slice(2);
    await early.answer(status({ headOid: "fourth" }));
    await late.answer(status({ headOid: "third" }));
    await Promise.all([third, fourth]);
    expect(store.getState().statusByRepo.a.headOid).toBe("fourth");
  });

  it("a failed read is logged, answered false, and shows its error beside the last good value", async () => {
    const { store, log } = setup();
    const { client, pending } = scriptedClient();
    void store.getState().loadStatus(client, "a");
    await pending("getStatus")[0].answer(status({ headOid: "kept" }));
    const loaded = store.getState().loadStatus(client, "a");
    await pending("getStatus")[1].fail({ code: "VNT-GIT-0001", summary: "git status failed" });
    expect(await loaded).toBe(false);
    expect(log.warn).toHaveBeenCalledWith("[vantorel] getStatus(a) failed:", expect.objectContaining({ code: "VNT-GIT-0001" }));
    expect(store.getState().statusByRepo.a.headOid).toBe("kept");
    expect(store.getState().statusReadByRepo.a).toMatchObject({ value: { headOid: "kept" }, error: expect.stringContaining("git status failed") });
    // The next good answer clears the error.
    void store.getState().loadStatus(client, "a");
    await pending("getStatus")[2].answer(status({ headOid: "next" }));
    expect(store.getState().statusReadByRepo.a).toMatchObject({ value: { headOid: "next" }, error: null, stale: false });
  });

  // Reads started in order 1, 2; answered (or failed) in the order given.
  it.each<[string, [number, "ok" | "fail"][], { value: string | undefined; error: boolean }]>([
    ["older good, newer failed, older answers last", [[2, "fail"], [1, "ok"]], { value: "1", error: true }],
    ["older good, newer failed, newer answers last", [[1, "ok"], [2, "fail"]], { value: "1", error: true }],
    ["older failed, newer good", [[1, "fail"], [2, "ok"]], { value: "2", error: false }],
    ["newer good answers first, older good dropped", [[2, "ok"], [1, "ok"]], { value: "2", error: false }],
    ["newer good first, older failure dropped", [[2, "ok"], [1, "fail"]], { value: "2", error: false }],
    ["both failed", [[2, "fail"], [1, "fail"]], { value: undefined, error: true }],
  ])("rejected reads: %s", async (_name, order, expected) => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const read = () => store.getState().reconcileStatus(client, "a").catch(() => undefined);
    const reads = [read(), read()];
    const calls = pending("getStatus");
    for (const [n, outcome] of order) {
      if (outcome === "ok") await calls[n - 1].answer(status({ headOid: String(n) }));
      else await calls[n - 1].fail({ code: "VNT-GIT-0001", summary: `read ${n} failed` });
    }
    await Promise.all(reads);
    const slot = store.getState().statusReadByRepo.a;
    expect([slot?.value?.headOid, !!slot?.error]).toEqual([expected.value, expected.error]);
    expect(store.getState().statusByRepo.a?.headOid).toBe(expected.value);
  });

  // Calls made while the first read runs: a load joins the newest read when no change was
  // announced since it started; a reconciliation always reads.
  it.each<[string, ("load" | "reconcile" | "change")[], number]>([
    ["loads with nothing announced between", ["load", "load", "load"], 1],
    ["a load after an announced change", ["load", "change", "load"], 2],
    ["a load after the change joins the read after it", ["load", "change", "load", "load"], 2],
    ["a reconciliation beside a load", ["load", "reconcile"], 2],
    ["a load joins the newest read, the reconciliation", ["load", "reconcile", "load"], 2],
  ])("shared reads: %s", async (_name, calls, expected) => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const loads: Promise<unknown>[] = [];
    for (const call of calls) {
      if (call === "change") store.getState().noteRepositoryChanged("a");
      else loads.push(call === "load" ? store.getState().loadStatus(client, "a") : store.getState().reconcileStatus(client, "a"));
    }
    const reads = pending("getStatus");
    expect(reads).toHaveLength(expected);
    for (const [i, read] of reads.entries()) await read.answer(status({ headOid: String(i + 1) }));
    expect((await Promise.all(loads)).every((done) => done !== false)).toBe(true);
    expect(store.getState().statusReadByRepo.a).toMatchObject({ value: { headOid: String(expected) }, stale: false });
    // Once it has answered, a load reads again.
    void store.getState().loadStatus(client, "a");
    expect(pending("getStatus")).toHaveLength(expected + 1);
  });

  it("a refresh reads the status alone first, then the rest, whether the status answered or failed", async () => {
    for (const outcome of ["answer", "fail"] as const) {
      const { store } = setup();
      const { client, calls, pending } = scriptedClient();
      const refreshed = store.getState().refreshRepo(client, "a");
      await flush();
      expect(calls.map((c) => c.name)).toEqual(["getStatus"]);
      if (outcome === "answer") await pending("getStatus")[0].answer(status());
      else await pending("getStatus")[0].fail(new Error("no status"));
      await flush();
      expect(calls.map((c) => c.name)).toEqual(expect.arrayContaining(["getRefs", "listReflog"]));
      for (const call of calls.slice(1)) await call.fail(new Error("not read here"));
      await flush();
      const failed = await refreshed;
      expect(failed.length).toBeGreaterThan(0);
    }
  });

  it("a read that started before an announced change is stale until one after it answers", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    void store.getState().loadStatus(client, "a");
    store.getState().noteRepositoryChanged("a");
    await pending("getStatus")[0].answer(status({ headOid: "before" }));
    expect(store.getState().statusReadByRepo.a.stale).toBe(true);
    void store.getState().loadStatus(client, "a");
    await pending("getStatus")[1].answer(status({ headOid: "after" }));
    expect(store.getState().statusReadByRepo.a).toMatchObject({ value: { headOid: "after" }, stale: false });
  });
});

describe("every cached model keeps its read state", () => {
  const locked = { code: "VNT-STORE-0001", summary: "database is locked" };
  type Load = (store: AppDataStore, client: DataClient) => Promise<unknown>;
  it.each<[string, keyof DataClient, Load, (s: AppDataState) => unknown, (s: AppDataState) => ReadSlot<unknown> | undefined, unknown]>([
    ["references", "getRefs", (st, c) => st.getState().loadRefs(c, "a", { force: true }), (s) => s.refsByRepo.a, (s) => s.refsReadByRepo.a,
      [{ name: "refs/heads/main", shortName: "main", type: "local-branch", oid: "1" }]],
    ["reflog", "listReflog", (st, c) => st.getState().loadReflog(c, "a", { force: true }), (s) => s.reflogByRepo.a, (s) => s.reflogReadByRepo.a,
      [{ oid: "1", selector: "HEAD@{0}", action: "commit", message: "m", occurredAt: "2026-01-01T00:00:00Z" }]],
    ["LFS state", "getLfsStatus", (st, c) => st.getState().loadLfs(c, "a", { force: true }), (s) => s.lfsByRepo.a, (s) => s.lfsReadByRepo.a,
      { enabled: true, objectCount: 2, missingLocal: 0, missingRemote: 0, trackedPatterns: ["*.bin"], locks: [] }],
    ["provider links", "listRepositoryProviderLinks", (st, c) => st.getState().loadProviderLinks(c, "a"),
      (s) => s.providerLinksByRepo.a, (s) => s.providerLinksReadByRepo.a, [{ id: "link-1" }]],
    ["provider connections", "listProviderConnections", (st, c) => st.getState().reloadProviderConnections(c),
      (s) => s.providerConnections, (s) => s.providerConnectionsRead, [{ id: "conn-1", kind: "github" }]],
    ["flight timeline", "listFlightEvents", (st, c) => st.getState().loadFlight(c, "a"), (s) => s.flightByRepo.a, (s) => s.flightReadByRepo.a,
      [{ id: "fe-1" }]],
    ["flight recorder state", "getFlightRecorderState", (st, c) => st.getState().loadFlightRecorderState(c, "a"),
      (s) => s.flightStateByRepo.a, (s) => s.flightStateReadByRepo.a, { recording: true }],
    ["capsules", "listCapsules", (st, c) => st.getState().loadCapsules(c, "a"), (s) => s.capsulesReadByRepo.a?.value,
      (s) => s.capsulesReadByRepo.a, [{ id: "cap-1" }]],
    ["status", "getStatus", (st, c) => st.getState().reconcileStatus(c, "a"), (s) => s.statusByRepo.a, (s) => s.statusReadByRepo.a, status()],
  ])("%s: not read, then answered, then a rejected read leaves the value and puts its error in the slot",
    async (_name, method, load, valueOf, slotOf, value) => {
      const { store } = setup();
      const { client, pending } = scriptedClient();
      // Not read: no slot, so no reader can take the missing value for "none".
      expect(slotOf(store.getState())?.readAt ?? null).toBeNull();
      const first = load(store, client);
      await pending(method)[0].answer(value);
      await first;
      expect(valueOf(store.getState())).toEqual(value);
      expect(slotOf(store.getState())).toMatchObject({ value, error: null });
      const second = load(store, client).catch(() => undefined);
      await pending(method)[1].fail(locked);
      await second;
      expect(valueOf(store.getState())).toEqual(value);
      expect(slotOf(store.getState())).toMatchObject({ value, error: "VNT-STORE-0001: database is locked" });
    });

  it("a failed first read of the connections is an error, not an empty list; an account change starts over", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const read = store.getState().reloadProviderConnections(client).catch(() => undefined);
    await pending("listProviderConnections")[0].fail(locked);
    await read;
    expect(store.getState().providerConnectionsRead).toMatchObject({ value: undefined, error: "VNT-STORE-0001: database is locked" });
    store.getState().setAccount(client, { id: "acc-2", state: "signed-in" } as never);
    expect(store.getState().providerConnectionsRead).toEqual({ value: undefined, error: null, readAt: null, stale: false });
    await pending("listProviderConnections")[1].fail(locked);
    expect(store.getState().providerConnectionsRead.error).toBe("VNT-STORE-0001: database is locked");
  });

  it("a dropped repository cache forgets the slots with the values", async () => {
    const { store } = setup();
    const { client } = scriptedClient({ getRefs: () => [], listReflog: () => [], getLfsStatus: () => ({ enabled: false }) });
    await Promise.all([store.getState().loadRefs(client, "a"), store.getState().loadReflog(client, "a"), store.getState().loadLfs(client, "a")]);
    expect(store.getState().refsReadByRepo.a?.readAt).not.toBeNull();
    store.getState().invalidateRepoCache("a");
    const state = store.getState();
    expect([state.refsReadByRepo.a, state.reflogReadByRepo.a, state.lfsReadByRepo.a]).toEqual([undefined, undefined, undefined]);
  });
});

describe("references", () => {
  const ref = (oid: string) => ({ name: "refs/heads/main", shortName: "main", type: "local-branch" as const, oid });

  it("a forced read while an unforced one is pending runs once more after it", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const unforced = store.getState().loadRefs(client, "a");
    const forced = store.getState().loadRefs(client, "a", { force: true });
    const again = store.getState().loadRefs(client, "a", { force: true });
    expect(pending("getRefs")).toHaveLength(1);
    await pending("getRefs")[0].fail(new Error("stale read failed"));
    // The first read's failure is dropped: the forced re-run answers for all of them.
    expect(pending("getRefs")).toHaveLength(2);
    await pending("getRefs")[1].answer([ref("new")]);
    expect(await Promise.all([unforced, forced, again])).toEqual([[ref("new")], [ref("new")], [ref("new")]]);
    expect(store.getState().refsByRepo.a).toEqual([ref("new")]);
    // Cached now: an unforced call reads nothing; a failure of a forced one is passed on.
    expect(await store.getState().loadRefs(client, "a")).toEqual([ref("new")]);
    const failing = store.getState().loadRefs(client, "a", { force: true });
    await pending("getRefs")[2].fail("refs unreadable");
    await expect(failing).rejects.toBe("refs unreadable");
    expect(store.getState().refsByRepo.a).toEqual([ref("new")]);
  });

  it("keeps the stored list when the answer is the same element by element", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    void store.getState().loadRefs(client, "a");
    await pending("getRefs")[0].answer([ref("x")]);
    const before = store.getState().refsByRepo.a;
    void store.getState().loadRefs(client, "a", { force: true });
    await pending("getRefs")[1].answer([{ ...ref("x"), extra: 1 }]);
    expect(store.getState().refsByRepo.a).toBe(before);
  });
});

describe("attention", () => {
  const scanClient = (over: Record<string, (...args: unknown[]) => unknown> = {}) => scriptedClient({
    getStatus: (id) => status(id === "a" ? { untracked: [{ id: "x", path: "x" } as never] } : {}),
    getLastHealth: () => ({ status: "healthy", criticalFindings: 0, safeMode: false }),
    listCapsules: () => [], listOperations: () => [], ...over,
  });

  it("is computed from the store's reads, through the store, and follows later answers", async () => {
    const { store } = setup();
    const { client, calls } = scanClient();
    await store.getState().refreshAttention(client);
    expect(store.getState().attention.map((i) => i.id)).toEqual(["at-dirty-a"]);
    expect(store.getState().statusByRepo.b).toBeDefined();
    expect(calls.filter((c) => c.name === "getStatus").map((c) => c.args[0])).toEqual(["a", "b"]);
    // A later status read of the store moves the feed without another scan.
    await store.getState().loadStatus(scriptedClient({ getStatus: () => status() }).client, "a");
    expect(store.getState().attention).toEqual([]);
  });

  it("a read that fails stays in the feed with its reason; a command not served yet only leaves its items out", async () => {
    const { store } = setup({ repositories: [repo("a")] });
    const { client } = scanClient({
      getStatus: () => Promise.reject({ code: "VNT-GIT-0001", summary: "git status failed" }),
      listCapsules: () => Promise.reject("Command capsule_list not found"),
    });
    await store.getState().refreshAttention(client);
    expect(store.getState().attention.map((i) => [i.id, i.description])).toEqual([
      ["at-unreadable-status-a", expect.stringContaining("git status failed")]]);
  });

  it("an operation in progress says whether its checkpoint kept the tip, or that the journal could not be read", async () => {
    const { store } = setup({ repositories: [repo("a")] });
    const inProgress = status({ inProgress: { kind: "rebase", conflictedPaths: ["x"] } as never });
    const { client } = scanClient({ getStatus: () => inProgress,
      listOperations: () => Promise.reject({ code: "VNT-STORE-0001", summary: "the journal is locked" }) });
    await store.getState().refreshAttention(client);
    expect(store.getState().attention[0].description).toContain("could not be checked");
    expect(store.getState().attention[0].description).toContain("the journal is locked");
    const kept = scanClient({ getStatus: () => inProgress,
      listOperations: () => [{ type: "rebase", rollbackPlan: { checkpointId: "cp-1" } }] });
    await store.getState().refreshAttention(kept.client);
    expect(store.getState().attention[0].description).toBe("1 conflicted files. The original tip is preserved in checkpoint cp-1.");
  });

  it("a status read that no change outdated answers the scan; a stale or failed one is read again", async () => {
    const { store } = setup({ repositories: [repo("a"), repo("b"), repo("c")] });
    const { client, calls } = scanClient();
    await store.getState().loadStatus(client, "a");
    await store.getState().loadStatus(client, "b");
    store.getState().noteRepositoryChanged("b");
    await store.getState().loadStatus(scriptedClient({ getStatus: () => Promise.reject({ code: "VNT-GIT-0001", summary: "no" }) }).client, "c");
    await store.getState().refreshAttention(client);
    expect(calls.filter((c) => c.name === "getStatus").map((c) => c.args[0])).toEqual(["a", "b", "b", "c"]);
    expect(store.getState().attention.map((i) => i.id)).toEqual(["at-dirty-a"]);
  });

  it("a change announced while a scan reads triggers another scan after it", async () => {
    const { store } = setup({ repositories: [repo("a")] });
    const { client, pending } = scriptedClient({ getLastHealth: () => null, listCapsules: () => [] });
    const scan = store.getState().refreshAttention(client);
    await flush();
    store.getState().noteRepositoryChanged("a");
    await pending("getStatus")[0].answer(status());
    expect(pending("getStatus")).toHaveLength(2);
    await pending("getStatus")[1].answer(status({ untracked: [{ id: "x", path: "x" } as never] }));
    await scan;
    expect(store.getState().attention.map((i) => i.id)).toEqual(["at-dirty-a"]);
  });
});

describe("health", () => {
  it("the gate admits two reads; a third waits for one to end", async () => {
    const { store } = setup({ repositories: [repo("a"), repo("b"), repo("c")] });
    const { client, pending } = scriptedClient();
    const reads = ["a", "b", "c"].map((id) => store.getState().loadHealth(client, id));
    await flush();
    expect(pending("getHealth").map((c) => c.args[0])).toEqual(["a", "b"]);
    await pending("getHealth")[1].answer({ status: "healthy", criticalFindings: 0, safeMode: false });
    expect(pending("getHealth").map((c) => c.args[0])).toEqual(["a", "b", "c"]);
    await pending("getHealth")[0].fail("Command health_get not found");
    await pending("getHealth")[2].answer({ status: "attention", criticalFindings: 1, safeMode: true });
    expect(await Promise.all(reads)).toEqual([false, true, true]);
    expect(store.getState().healthLoadedByRepo).toEqual({ b: true, c: true });
  });

  // A count taken before an operation, or a report read before a scan stored its own, is not
  // the last word.
  it.each<[string, (store: AppDataStore, client: DataClient) => Promise<boolean> | void]>([
    ["a change announced", (store) => store.getState().noteRepositoryChanged("a")],
    ["a read asked for fresh (after a scan)", (store, client) => store.getState().loadHealth(client, "a", { fresh: true })],
  ])("%s while a read runs reads it again after it", async (_name, meanwhile) => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const first = store.getState().loadHealth(client, "a");
    // The same repository shares its pending read.
    const second = store.getState().loadHealth(client, "a");
    expect(second).toBe(first);
    await flush();
    const third = meanwhile(store, client);
    if (third) expect(third).toBe(first);
    await pending("getHealth")[0].answer({ status: "healthy", criticalFindings: 0, safeMode: false, capsuleStatus: { count: 7 } });
    expect(pending("getHealth")).toHaveLength(2);
    await pending("getHealth")[1].answer({ status: "healthy", criticalFindings: 0, safeMode: false, capsuleStatus: { count: 8 } });
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(store.getState().healthByRepo.a?.capsuleStatus.count).toBe(8);
  });

  // One answer counts the capsules everywhere: the capsule list, never the report's count as
  // old as its scan (which said 0 through the first merge's checkpoint).
  it("the checkpoint count is the capsule list's, unknown until it is read", async () => {
    const { store } = setup();
    const { client } = scriptedClient({
      getHealth: () => ({ status: "healthy", criticalFindings: 0, safeMode: false, lastScanAt: "1970-01-01T01:00:00Z", capsuleStatus: { count: 0 } }),
      listCapsules: () => [{ id: "c1", createdAt: "2026-01-01T00:00:00Z", sizeBytes: 5 }, { id: "c2", createdAt: "2026-01-02T00:00:00Z", sizeBytes: 7 }],
    });
    await store.getState().loadHealth(client, "a");
    expect(checkpointCount(store.getState(), "a")).toBeNull();
    await store.getState().loadCapsules(client, "a");
    expect(checkpointCount(store.getState(), "a")).toBe(2);
    expect(capsuleSummary(store.getState(), "a")).toEqual({ count: 2, totalSizeBytes: 12, lastCapsuleAt: "2026-01-02T00:00:00Z" });
  });

  it.each<[string, (client: DataClient, id: string, store: AppDataStore) => Promise<unknown>, string | null, SafeModeState]>([
    ["never read", async () => undefined, null, "unknown"],
    ["scan failed", (client, id, store) => store.getState().loadHealth(client, id), null, "unknown"],
    ["scan read, Safe Mode off", (client, id, store) => store.getState().loadHealth(client, id), "off", "off"],
    ["scan read, Safe Mode on", (client, id, store) => store.getState().loadHealth(client, id), "on", "on"],
    ["no stored report", (client, id, store) => store.getState().loadCachedHealth(client, id), "none", "unknown"],
  ])("Safe Mode: %s", async (_name, read, answer, expected) => {
    const { store } = setup();
    const report = (safeMode: boolean) => ({ status: "healthy", criticalFindings: 0, safeMode, capsuleStatus: { count: 3 } });
    const { client } = scriptedClient({
      getHealth: () => (answer === null ? Promise.reject({ code: "VNT-DOCTOR-0001", summary: "scan failed" }) : report(answer === "on")),
      getLastHealth: () => null,
    });
    await read(client, "a", store);
    expect(safeModeState(store.getState(), "a")).toBe(expected);
  });

  // A stored-report lookup begun beside a scan, answered after it: it may have read the store
  // before the scan wrote its report, so the scan's answer stands.
  it.each<[string, "before" | "during", "none" | "older" | "fail"]>([
    ["begun during the scan, no report stored", "during", "none"],
    ["begun during the scan, an older report", "during", "older"],
    ["begun during the scan, failed", "during", "fail"],
    ["begun before the scan, no report stored", "before", "none"],
    ["begun before the scan, failed", "before", "fail"],
  ])("a stored-report lookup %s keeps the scan's report", async (_name, begun, lookup) => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const cachedFirst = begun === "before" ? store.getState().loadCachedHealth(client, "a") : undefined;
    const scan = store.getState().loadHealth(client, "a");
    const cached = cachedFirst ?? store.getState().loadCachedHealth(client, "a");
    await pending("getHealth")[0].answer({ ...healthy, safeMode: true, lastScanAt: "2026-02-01T00:00:00Z" });
    await scan;
    const answer = pending("getLastHealth")[0];
    if (lookup === "fail") await answer.fail({ code: "VNT-DOCTOR-0001", summary: "lookup failed" });
    else await answer.answer(lookup === "none" ? null : healthy);
    await cached;
    expect(safeModeState(store.getState(), "a")).toBe("on");
    expect(store.getState().healthReadByRepo.a).toMatchObject({ value: { lastScanAt: "2026-02-01T00:00:00Z" }, error: null });
  });

  it.each<[string, Record<string, unknown> | undefined, boolean]>([
    ["never read", undefined, true],
    ["looked up, none stored", { value: undefined, error: null, readAt: 1, stale: false }, true],
    ["the newest read failed", { value: healthy, error: "failed", readAt: 1, stale: false }, true],
    ["a report known", { value: healthy, error: null, readAt: 1, stale: false }, false],
    ["a report known, a change announced since", { value: healthy, error: null, readAt: 1, stale: true }, false],
  ])("a screen scans for the health report when %s", (_name, slot, wanted) => {
    expect(healthScanWanted({ healthReadByRepo: slot ? { a: slot as never } : {} }, "a")).toBe(wanted);
  });

  it("a cached read without a report removes the entry and marks the repository loaded", async () => {
    const { store } = setup();
    store.setState({ healthByRepo: { a: healthy } });
    const { client } = scriptedClient({ getLastHealth: () => null });
    expect(await store.getState().loadCachedHealth(client, "a")).toBe(true);
    expect([store.getState().healthByRepo.a, store.getState().healthLoadedByRepo.a]).toEqual([undefined, true]);
  });
});

describe("history", () => {
  async function loaded(total = 450) {
    const context = setup();
    const scripted = scriptedClient({ disposeHistorySnapshot: () => null });
    const load = context.store.getState().loadCommits(scripted.client, "a");
    await scripted.pending("startHistorySnapshot")[0].answer(page("s1", 0, 200, total));
    await load;
    return { ...context, ...scripted };
  }

  it("pages append while offset, snapshot and total agree", async () => {
    const { store, client, pending } = await loaded();
    const more = store.getState().loadMoreCommits(client, "a");
    // One page at a time.
    await store.getState().loadMoreCommits(client, "a");
    expect(pending("getHistorySnapshotPage").map((c) => c.args)).toEqual([["a", "s1", { offset: 200, limit: 200 }]]);
    await pending("getHistorySnapshotPage")[0].answer(page("s1", 200, 200, 450));
    await more;
    expect(store.getState().commitsByRepo.a).toHaveLength(400);
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "ready", nextOffset: 400, loadingMore: false });
  });

  it.each([
    ["an answered offset that differs", page("s1", 190, 200, 450)],
    ["another snapshot id", page("s2", 200, 200, 450)],
    ["another total", page("s1", 200, 200, 451)],
  ])("%s reloads from scratch", async (_name, answer) => {
    const { store, client, pending, calls } = await loaded();
    const more = store.getState().loadMoreCommits(client, "a");
    await pending("getHistorySnapshotPage")[0].answer(answer);
    await pending("startHistorySnapshot")[1].answer(page("s3", 0, 200, 450));
    await more;
    expect(calls.filter((c) => c.name === "disposeHistorySnapshot").map((c) => c.args)).toEqual([["a", "s1"]]);
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "ready", snapshotId: "s3" });
    expect(store.getState().commitsByRepo.a).toHaveLength(200);
  });

  it.each(["VNT-HISTORY-0001", "VNT-HISTORY-0002", "VNT-HISTORY-0003"])("%s reloads from scratch", async (code) => {
    const { store, client, pending } = await loaded();
    const more = store.getState().loadMoreCommits(client, "a");
    await pending("getHistorySnapshotPage")[0].fail(`${code}: the history snapshot expired`);
    await pending("startHistorySnapshot")[1].answer(page("s4", 0, 200, 450));
    await more;
    expect(store.getState().historySnapshotByRepo.a.snapshotId).toBe("s4");
  });

  it("another failure keeps the commits and records its code", async () => {
    const { store, client, pending } = await loaded();
    const more = store.getState().loadMoreCommits(client, "a");
    await pending("getHistorySnapshotPage")[0].fail({ code: "VNT-GIT-0001", summary: "log failed" });
    await expect(more).rejects.toMatchObject({ code: "VNT-GIT-0001" });
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "ready", errorCode: "VNT-GIT-0001", loadingMore: false });
    expect(store.getState().commitsByRepo.a).toHaveLength(200);
  });

  // The history's first commit carries the checked-out branch.
  const headed = (answer: HistorySnapshotPage): HistorySnapshotPage => ({ ...answer, commits: answer.commits.map((c, i) =>
    (i === 0 ? { ...c, refs: [{ name: "refs/heads/main", shortName: "main", type: "local-branch" as const }] } : c)) });
  const starts = (calls: { name: string }[]) => calls.filter((c) => c.name === "startHistorySnapshot").length;

  it("a history read before an announced change is read again by the next load, once", async () => {
    const { store, client, pending, calls } = await loaded();
    store.getState().noteRepositoryChanged("a");
    const again = store.getState().loadCommits(client, "a");
    await flush();
    expect(calls.filter((c) => c.name === "disposeHistorySnapshot").map((c) => c.args)).toEqual([["a", "s1"]]);
    // The commits read before stay shown while the new snapshot is read; no page is asked of
    // the disposed one.
    expect(store.getState().commitsByRepo.a).toHaveLength(200);
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "loading", snapshotId: null });
    await store.getState().loadMoreCommits(client, "a");
    expect(pending("getHistorySnapshotPage")).toHaveLength(0);
    await pending("startHistorySnapshot")[1].answer(page("s2", 0, 200, 450));
    await again;
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "ready", snapshotId: "s2" });
    // Read after the change: kept.
    await store.getState().loadCommits(client, "a");
    expect(starts(calls)).toBe(2);
  });

  it.each([
    ["shown", "a", 2],
    ["not shown", "b", 1],
  ])("a newer status that puts HEAD elsewhere reads the history of a repository %s again", async (_name, active, startsAfterStatus) => {
    const context = setup();
    context.navigation.getState().setTabs({ activeRepoId: active, openTabIds: ["a", "b"] });
    const { client, pending, calls } = scriptedClient({ disposeHistorySnapshot: () => null });
    const { store } = context;
    const load = store.getState().loadCommits(client, "a");
    await pending("startHistorySnapshot")[0].answer(headed(page("s1", 0, 200, 450)));
    await load;
    // A status that agrees changes nothing.
    const agreeing = store.getState().reconcileStatus(client, "a");
    await pending("getStatus")[0].answer(status({ headOid: "o0" }));
    await agreeing;
    expect(starts(calls)).toBe(1);
    // Main moved where the history does not show it (a commit made outside during our own work).
    const moved = store.getState().reconcileStatus(client, "a");
    await pending("getStatus")[1].answer(status({ headOid: "moved" }));
    await moved;
    await flush();
    expect(starts(calls)).toBe(startsAfterStatus);
    // The next load (the repository shown again) reads it, or joins the read under way.
    const next = store.getState().loadCommits(client, "a");
    await flush();
    const loads = pending("startHistorySnapshot");
    expect(loads).toHaveLength(2);
    await loads[1].answer(headed(page("s2", 0, 200, 450)));
    await next;
    expect(store.getState().historySnapshotByRepo.a).toMatchObject({ status: "ready", snapshotId: "s2" });
  });

  it("a status read that started before the history was loaded never reloads it", async () => {
    const { store, navigation } = setup();
    navigation.getState().setTabs({ activeRepoId: "a", openTabIds: ["a"] });
    const { client, pending, calls } = scriptedClient({ disposeHistorySnapshot: () => null });
    const older = store.getState().reconcileStatus(client, "a");
    const load = store.getState().loadCommits(client, "a");
    await pending("startHistorySnapshot")[0].answer(headed(page("s1", 0, 200, 450)));
    await load;
    await pending("getStatus")[0].answer(status({ headOid: "before" }));
    await older;
    await store.getState().loadCommits(client, "a");
    expect(starts(calls)).toBe(1);
  });

  it("a snapshot answered after its load was superseded is disposed at once", async () => {
    const { store, client, pending, calls } = await loaded();
    const forced = store.getState().loadCommits(client, "a", { force: true });
    await flush();
    store.getState().invalidateRepoCache("a");
    await pending("startHistorySnapshot")[1].answer(page("late", 0, 200, 450));
    await forced;
    expect(calls.filter((c) => c.name === "disposeHistorySnapshot").map((c) => c.args)).toEqual([["a", "s1"], ["a", "late"]]);
    expect(store.getState().historySnapshotByRepo.a).toBeUndefined();
  });
});

describe("flight recorder", () => {
  const event = (id: string) => ({ id, type: "operation", title: id, timestamp: "2026-01-01T00:00:00Z", initiator: "app" });

  it("the refresh after a change reads a timeline on screen again, and an older answer arriving later is dropped", async () => {
    const { store } = setup();
    // Only the timeline's reads are answered here; the refresh's other reads stay pending.
    const { client, pending } = scriptedClient();
    // No timeline read yet: the refresh leaves it alone.
    void store.getState().refreshRepo(client, "a");
    await flush();
    expect(pending("listFlightEvents")).toHaveLength(0);

    // A tab's first read starts before an operation wrote its event; the announced change reads again.
    const first = store.getState().loadFlight(client, "a");
    void store.getState().refreshRepo(client, "a");
    await flush();
    const [before, after] = pending("listFlightEvents");
    expect(after).toBeDefined();
    await after.answer([event("reset"), event("older")]);
    await before.answer([event("older")]);
    await first;
    expect(store.getState().flightByRepo.a.map((e) => e.id)).toEqual(["reset", "older"]);
  });
});

describe("catalogue and account", () => {
  it("a reload prunes every per-repository map and disposes the removed repository's snapshot", async () => {
    const { store, navigation } = setup({ repositories: [repo("a"), repo("b")] });
    navigation.getState().setTabs({ activeRepoId: "b", openTabIds: ["a", "b"] });
    const perRepo = <T>(value: T) => ({ a: value, b: value });
    store.setState({
      statusByRepo: perRepo(status()), refsByRepo: perRepo([]), commitsByRepo: perRepo([]), reflogByRepo: perRepo([]),
      historySnapshotByRepo: { a: { status: "ready", snapshotId: "sa", loadedAt: 1, totalCommits: 0, nextOffset: null, loadingMore: false, errorCode: null },
        b: { status: "ready", snapshotId: "sb", loadedAt: 1, totalCommits: 0, nextOffset: null, loadingMore: false, errorCode: null } },
      healthByRepo: perRepo(healthy), healthLoadedByRepo: perRepo(true),
      lastFetchAttemptByRepo: perRepo(5), backgroundFetchFailuresByRepo: perRepo(2), flightByRepo: perRepo([]),
      providerLinksByRepo: perRepo([]), prsByRepo: perRepo([]),
    });
    const { client, calls } = scriptedClient({ listRepositories: () => [repo("a")], listWorkspaces: () => [],
      disposeHistorySnapshot: () => null });
    await store.getState().reloadCatalogue(client, null);
    const state = store.getState();
    for (const field of ["statusByRepo", "refsByRepo", "commitsByRepo", "reflogByRepo", "historySnapshotByRepo", "healthByRepo",
      "healthLoadedByRepo", "lastFetchAttemptByRepo", "backgroundFetchFailuresByRepo", "flightByRepo", "providerLinksByRepo", "prsByRepo"] as const) {
      expect(Object.keys(state[field]), field).toEqual(["a"]);
    }
    expect(calls.filter((c) => c.name === "disposeHistorySnapshot").map((c) => c.args)).toEqual([["b", "sb"]]);
    expect(navigation.getState()).toMatchObject({ activeRepoId: "a", openTabIds: ["a"] });
  });

  it("an account switch while a pull-request read is pending drops its answer", async () => {
    const { store } = setup();
    const { client, pending } = scriptedClient({ listProviderConnections: () => [] });
    store.getState().setAccount(client, { id: "acc1", state: "signed-in" });
    const read = store.getState().loadPullRequests(client, "a");
    await pending("listRepositoryProviderLinks")[0].answer([{ remoteName: "origin" }]);
    store.getState().setAccount(client, { id: "acc2", state: "signed-in" });
    await pending("listPullRequests")[0].answer({ pullRequests: [{ id: "1", number: 1, title: "t", state: "open" }] });
    await read;
    expect(store.getState()).toMatchObject({ prsByRepo: {}, providerReadByRepo: {}, providerLinksByRepo: {} });
    expect(store.getState().repositories).toHaveLength(2);
  });

  it("signing out keeps the local copies and drops only the account's provider reads", async () => {
    const { store, navigation } = setup();
    navigation.getState().openShareWizard({ step: 1 });
    const { client } = scriptedClient({ listProviderConnections: () => [] });
    store.getState().setAccount(client, { id: "acc", state: "signed-in" });
    store.setState({ statusByRepo: { a: status() } });
    store.getState().setAccount(client, { id: "acc", state: "signed-in", displayName: "Ada" });
    expect(store.getState()).toMatchObject({ account: { displayName: "Ada" }, statusByRepo: { a: {} } });
    store.setState({ prsByRepo: { a: [] } });
    store.getState().setAccount(client, { id: "acc", state: "signed-out" });
    expect(store.getState().repositories).toHaveLength(2);
    expect(store.getState()).toMatchObject({ statusByRepo: { a: {} }, prsByRepo: {} });
    expect(navigation.getState().shareWizard).toBeNull();
  });

  it.each([
    ["VNT-PROVIDER-0001", "x", "offline"],
    ["VNT-PROVIDER-TLS", "x", "offline"],
    ["VNT-PROVIDER-SCOPE", "x", "permission-required"],
    ["VNT-PROVIDER-0002", "The token lacks the SSO grant", "permission-required"],
    ["VNT-PROVIDER-0002", "Token revoked", "disconnected"],
    ["VNT-PROVIDER-TOKEN-EXPIRED", "x", "disconnected"],
    [undefined, "x", "error"],
  ])("provider failure %s (%s) is %s", (code, display, expected) => {
    expect(providerReadStatus(code, display)).toBe(expected);
  });
});

describe("bootstrap", () => {
  it("restores the tabs, then reads attention, notifications and connections a second later", async () => {
    vi.useFakeTimers();
    const storage = memoryStorage({ [NAVIGATION_KEY]: JSON.stringify({ activeRepoId: "gone", openTabIds: ["b", "gone"] }) });
    const navigation = createNavigationStore({ storage });
    const log = { warn: vi.fn() };
    const store = createAppDataStore({ navigation, storage, log });
    const { client, calls } = scriptedClient({
      listRepositories: () => [repo("a"), repo("b"), repo("c")], listWorkspaces: () => [],
      getStatus: (id) => status(id === "a" ? { untracked: [{ id: "x", path: "x" } as never] } : {}), getLastHealth: () => null,
      listCapsules: () => [], listNotifications: () => [],
      listProviderConnections: () => { throw "Command provider_connections_list not found"; },
    });
    await store.getState().bootstrap(client);
    expect(navigation.getState()).toMatchObject({ activeRepoId: "b", openTabIds: ["b"] });
    expect(calls.map((c) => c.name)).toEqual(["listRepositories", "listWorkspaces"]);
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await flush();
    expect(store.getState().attention.map((i) => i.id)).toEqual(["at-dirty-a"]);
    expect(log.warn).toHaveBeenCalledWith("[vantorel] provider connection metadata could not be loaded:",
      "Command provider_connections_list not found");
    // Once ready, a second bootstrap reads nothing.
    await store.getState().bootstrap(client);
    expect(calls.filter((c) => c.name === "listRepositories")).toHaveLength(1);
  });

  it("a failed catalogue read rejects and leaves the store not ready", async () => {
    const navigation = createNavigationStore({ storage: memoryStorage() });
    const store = createAppDataStore({ navigation, storage: memoryStorage() });
    const { client } = scriptedClient({ listRepositories: () => { throw "VNT-STORE-0001: The local app database failed."; },
      listWorkspaces: () => [] });
    await expect(store.getState().bootstrap(client)).rejects.toMatch(/VNT-STORE-0001/);
    expect(store.getState().ready).toBe(false);
  });
});

describe("background fetch", () => {
  it.each([[0, 60_000], [1, 120_000], [3, 480_000], [6, 3_600_000], [8, 3_600_000], [40, 3_600_000], [-2, 60_000]])(
    "after %i failures waits %i ms", (failures, delay) => {
      expect(backgroundFetchDelay(failures)).toBe(delay);
    });

  it.each([0, 3, 6, 8])("after %i failures the store skips until the wait is over", async (failures) => {
    let clock = 10_000_000;
    const { store } = setup({ now: () => clock });
    store.setState({ lastFetchAttemptByRepo: { a: clock }, backgroundFetchFailuresByRepo: { a: failures } });
    const { client, calls } = scriptedClient({ executeDirectOperation: () => ({ status: "failed" }) });
    clock += backgroundFetchDelay(failures) - 1;
    await store.getState().backgroundFetch(client, "a");
    expect(calls).toHaveLength(0);
    clock += 1;
    await store.getState().backgroundFetch(client, "a");
    expect(calls.map((c) => c.args)).toEqual([[{ repositoryId: "a", type: "fetch", intent: "background fetch",
      parameters: { remote: "origin" }, requestId: `bgfetch-a-${clock}` }]]);
    expect(store.getState().backgroundFetchFailuresByRepo.a).toBe(failures + 1);
    expect(store.getState().lastFetchAttemptByRepo.a).toBe(clock);
  });

  it.each([["answered", "answer"], ["failed", "fail"]] as const)("is marked running until it is %s", async (_name, end) => {
    const { store } = setup();
    const { client, pending } = scriptedClient();
    const run = store.getState().backgroundFetch(client, "a");
    expect(store.getState().backgroundFetchRunningByRepo.a).toBe(true);
    const [call] = pending("executeDirectOperation");
    if (end === "answer") await call.answer({ status: "failed" });
    else await call.fail({ code: "VNT-OPERATION-0001", summary: "busy" });
    await run;
    expect(store.getState().backgroundFetchRunningByRepo.a).toBe(false);
  });

  it.each([["answered", "answer"], ["failed", "fail"]] as const)(
    "an operation the person starts waits until the page's fetch is %s, and only of its repository", async (_name, end) => {
      const { store } = setup();
      const { client, pending } = scriptedClient();
      const run = store.getState().backgroundFetch(client, "a");
      let waited = false;
      const waiting = afterBackgroundFetch("a", async () => { waited = true; });
      // Another repository's call starts at once, in the same turn.
      let other = false;
      void afterBackgroundFetch("b", async () => { other = true; });
      expect(other).toBe(true);
      await Promise.resolve();
      expect(waited).toBe(false);
      const [call] = pending("executeDirectOperation");
      if (end === "answer") await call.answer({ status: "failed" });
      else await call.fail({ code: "VNT-OPERATION-0001", summary: "busy" });
      await run;
      await waiting;
      expect(waited).toBe(true);
    });

  it.each([
    ["a bare repository", repo("a", { type: "bare" }), status()],
    ["an operation in progress", repo("a"), status({ inProgress: { kind: "merge", conflictedPaths: [] } })],
    ["no remote to fetch", repo("a", { remotes: [{ name: "x" }, { name: "y" }] }), status()],
  ])("skips %s", async (_name, repository, current) => {
    const { store } = setup({ repositories: [repository] });
    store.setState({ statusByRepo: { a: current } });
    const { client, calls } = scriptedClient();
    await store.getState().backgroundFetch(client, "a");
    expect(calls).toHaveLength(0);
  });

  it("a success resets the count and reloads references, commits and status", async () => {
    const { store } = setup();
    store.setState({ backgroundFetchFailuresByRepo: { a: 2 } });
    const { client, calls } = scriptedClient({ executeDirectOperation: () => ({ status: "succeeded" }),
      getRefs: () => [], startHistorySnapshot: () => page("s", 0, 0, 0), getStatus: () => status(),
      disposeHistorySnapshot: () => null });
    await store.getState().backgroundFetch(client, "a");
    expect(store.getState().backgroundFetchFailuresByRepo.a).toBe(0);
    expect(calls.map((c) => c.name).sort()).toEqual(["executeDirectOperation", "getRefs", "getStatus", "startHistorySnapshot"]);
    store.getState().resetBackgroundFetchBackoff("a");
    expect(store.getState().backgroundFetchFailuresByRepo.a).toBe(0);
  });

  it("a thrown failure counts as one, and nothing is reported", async () => {
    const { store, log } = setup();
    const { client } = scriptedClient({ executeDirectOperation: () => { throw "offline"; } });
    await store.getState().backgroundFetch(client, "a");
    expect(store.getState().backgroundFetchFailuresByRepo.a).toBe(1);
    expect(log.warn).not.toHaveBeenCalled();
  });
});

const op = (id: string, status: string, checkpointId: string | null, type = "commit", intent = "Commit 2 files") =>
  ({ id, repositoryId: "a", type, intent, status, rollbackPlan: { available: checkpointId !== null, checkpointId } });
const fetchOp = (id: string, status: string, checkpointId: string | null) => op(id, status, checkpointId, "fetch", "background fetch");

describe("undo", () => {
  it.each([
    ["the newest succeeded with a checkpoint", [op("o2", "succeeded", "c2"), op("o1", "succeeded", "c1")], "c2"],
    ["partly succeeded counts as done", [op("o1", "partially-succeeded", "c1")], "c1"],
    // A background fetch after the commit is not what the person means to undo.
    ["the newest is a background fetch", [fetchOp("o3", "succeeded", "c3"), fetchOp("o2", "failed", null),
      op("o1", "succeeded", "c1")], "c1"],
    // Restoring the older checkpoint would put it back over the newer commit.
    ["the newest is a safe commit without checkpoint", [op("o2", "succeeded", null), op("o1", "succeeded", "c1")], null],
    ["the newest failed", [op("o2", "failed", "c2"), op("o1", "succeeded", "c1")], null],
    ["the newest was rolled back", [op("o2", "rolled-back", "c2"), op("o1", "succeeded", "c1")], null],
    ["a checkpoint the plan does not offer", [{ ...op("o1", "succeeded", "c1"), rollbackPlan: { available: false, checkpointId: "c1" } }], null],
    ["only background fetches", [fetchOp("o1", "succeeded", "c1")], null],
    ["no operations", [], null],
  ])("when %s", async (_name, operations, checkpoint) => {
    const { store } = setup();
    const { client, calls } = scriptedClient({ listOperations: () => operations, restore: () => ({ status: "succeeded" }) });
    const answer = await store.getState().undoLastOperation(client, "a");
    expect(calls.find((c) => c.name === "listOperations")?.args).toEqual(["a"]);
    const restores = calls.filter((c) => c.name === "restore").map((c) => c.args);
    if (checkpoint === null) {
      expect(answer).toBeNull();
      expect(restores).toEqual([]);
    } else {
      expect(answer).toEqual({ status: "succeeded" });
      expect(restores).toEqual([[{ repositoryId: "a", checkpointId: checkpoint, domains: ["complete"] }]]);
    }
  });
});
