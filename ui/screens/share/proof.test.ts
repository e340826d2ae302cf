import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OperationRecord, ShareSourceAuthorityAttempt, ShareSourceReviewReceipt, ShareSourceReviewSnapshot } from "../../bridge/records";
import { translate } from "../../text";
import { authoritySupported, fetchShareSource, linkEvidenceDigest, shareExpiryDue, UnprovableLinkError } from "./proof";
import { ShareSourceProof, type SourceProofClient, type SourceProofInputs } from "./sourceProof";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const later = (ms: number) => new Date(NOW + ms).toISOString();

describe("the link evidence digest", () => {
  // The digests of "conn-1\nhttps://github.com\n42\nrepo-1\norigin" and of the same text with
  // "répo", as another SHA-256 implementation (Python's hashlib) writes them.
  it("is SHA-256 over the UTF-8 of the five values joined by line feeds, in lower-case hex", async () => {
    expect(await linkEvidenceDigest("conn-1", "https://github.com", "42", "repo-1", "origin"))
      .toBe("be3cda970e6e80b6e5fd4df0373b0d4cb62aca1a95b3fb0973fe01caa4c52569");
    expect(await linkEvidenceDigest("conn-1", "https://github.com", "42", "répo", "origin"))
      .toBe("da116970bf8595de5498141f22422a11a18c3081786604f4af1076519e1c47da");
  });

  it("refuses a value holding a line feed before hashing", async () => {
    await expect(linkEvidenceDigest("conn-1", "https://github.com", "42\nrepo-2", "repo-1", "origin")).rejects.toBeInstanceOf(UnprovableLinkError);
  });
});

describe("which proof the expiry watch renews", () => {
  const receipt = { id: "rc-1", expiresAt: later(600_000) };
  it.each<[string, string | null, string | null, typeof receipt | null, string | null, ReturnType<typeof shareExpiryDue>]>([
    ["authority in 59 s", later(59_000), later(600_000), receipt, null, "authority"],
    ["authority passed", later(-1000), null, null, null, "authority"],
    ["authority in 61 s, confirmation in 2 minutes, receipt spent", later(61_000), later(120_000), receipt, "rc-1", null],
    ["confirmation in 30 s", null, later(30_000), receipt, null, "confirmation"],
    ["no confirmation, receipt spent", null, null, receipt, "rc-1", "review"],
    ["no confirmation, receipt in 50 s", null, null, { id: "rc-2", expiresAt: later(50_000) }, null, "review"],
    ["no confirmation, receipt fresh", null, null, receipt, "rc-9", null],
    ["nothing", null, null, null, null, null],
  ])("%s", (_name, authority, confirmation, given, spent, due) => {
    expect(shareExpiryDue(NOW, authority, confirmation, given, spent)).toBe(due);
  });
});

describe("who can hold source authority", () => {
  it.each<[string, Parameters<typeof authoritySupported>[0], boolean]>([
    ["no connection yet", null, true],
    ["GitHub's public origin", { id: "c", origin: "https://github.com", credentialLocation: "local-keychain" }, true],
    ["GitLab held by the gateway", { id: "c", origin: "https://gitlab.com", credentialLocation: "gateway" }, true],
    ["GitLab kept here with the gateway", { id: "c", origin: "https://gitlab.example.com", credentialLocation: "local-keychain-with-gateway" }, true],
    ["GitLab with another credential location", { id: "c", origin: "https://gitlab.com", credentialLocation: "local-keychain" }, false],
    ["GitHub Enterprise kept here", { id: "c", origin: "https://github.example.com", credentialLocation: "local-keychain" }, false],
  ])("%s: %s", (_name, connection, supported) => expect(authoritySupported(connection)).toBe(supported));
});

const record = (more: Partial<OperationRecord> = {}): OperationRecord => ({
  id: "op-fetch", repositoryId: "repo-1", type: "fetch", intent: "x", status: "succeeded", startedAt: "2026-03-01T11:59:58Z",
  completedAt: "2026-03-01T11:59:59Z", ...more } as OperationRecord);

describe("fetching the source", () => {
  it("fetches the remote by a direct operation and reads the references again", async () => {
    const executeDirectOperation = vi.fn(async () => record());
    const reload = vi.fn(async () => undefined);
    expect(await fetchShareSource({ executeDirectOperation }, "repo-1", "origin", "intent", "failed", reload, "rq-1"))
      .toEqual({ id: "op-fetch", startedAt: "2026-03-01T11:59:58Z", completedAt: "2026-03-01T11:59:59Z" });
    expect(executeDirectOperation).toHaveBeenCalledWith({ requestId: "rq-1", repositoryId: "repo-1", type: "fetch", intent: "intent",
      parameters: { remote: "origin" } });
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a failed fetch shows its redacted error", record({ status: "failed", redactedError: "could not read from remote" }), "could not read from remote"],
    ["a failed fetch without one shows the text given", record({ status: "failed" }), "fetch failed"],
    ["a success without its end time is no success", record({ completedAt: null }), "fetch failed"],
  ])("%s", async (_name, answer, message) => {
    await expect(fetchShareSource({ executeDirectOperation: async () => answer }, "repo-1", "origin", "i", "fetch failed", async () => undefined))
      .rejects.toThrow(message);
  });
});

// --- The controller, under fake clocks ---

const INPUTS: SourceProofInputs = {
  accountId: "acct-1", orgId: "org-1", repositoryId: "repo-1", signedIn: true,
  link: { remoteName: "origin", providerRepositoryId: "42" },
  connection: { id: "conn-1", origin: "https://github.com", credentialLocation: "local-keychain" },
  branch: "main", mode: "read-only", spentReceiptId: null,
};
const attempt = (id: string, usable: boolean, state = usable ? "completed" : "pending"): ShareSourceAuthorityAttempt => ({
  attemptId: id, orgId: "org-1", provider: "github", instanceOrigin: "https://github.com", providerRepositoryId: "42", state, usable,
  createdAt: later(0), expiresAt: later(900_000), completedAt: null });
const SNAPSHOT: ShareSourceReviewSnapshot = { remoteName: "origin", sourceBranch: "refs/heads/main", sourceOid: "a".repeat(40),
  treeOid: "b".repeat(40), fetchedAt: later(0) };
let receipts = 0;
const receipt = (): ShareSourceReviewReceipt => ({ id: `rc-${++receipts}`, orgId: "org-1", provider: "github", instanceOrigin: "https://github.com",
  providerRepositoryId: "42", providerResolvedAt: later(0), expiresAt: later(600_000), remoteName: "origin", sourceBranch: "refs/heads/main",
  sourceOid: SNAPSHOT.sourceOid, treeOid: SNAPSHOT.treeOid, fetchedAt: later(0) });

function fakeClient(overrides: Partial<Record<keyof SourceProofClient, (...args: never[]) => unknown>> = {}) {
  const log: string[] = [];
  const base: SourceProofClient = {
    getCloudStatus: async () => { log.push("cloud_status"); return { state: "signed-in" }; },
    startShareSourceAuthority: async (request) => { log.push(`start ${request.mode}`); return attempt("at-1", true); },
    getShareSourceAuthorityStatus: async (_org, id) => { log.push(`status ${id}`); return attempt(id, true); },
    cancelShareSourceAuthority: async (_org, id) => { log.push(`cancel ${id}`); return attempt(id, false, "cancelled"); },
    executeDirectOperation: async () => { log.push("fetch"); return record(); },
    getShareSourceReviewSnapshot: async (_o, _r, _remote, branch) => { log.push(`snapshot ${branch}`); return SNAPSHOT; },
    reviewShareSource: async () => { log.push("review"); return receipt(); },
  };
  const client = { ...base } as SourceProofClient;
  for (const [name, fn] of Object.entries(overrides)) {
    (client as unknown as Record<string, unknown>)[name] = async (...args: never[]) => { log.push(name); return fn(...args); };
  }
  return { client, log };
}

// Real I/O (the digest runs off the thread) and the fake timers both get their turn, until
// no digest is on its way and nothing has moved for a while; on a busy machine the digest's
// answer can take far longer than any few rounds. A timer of no delay set while timers run is
// due a millisecond later.
const realTimeout = globalThis.setTimeout;
const realDigest = globalThis.crypto.subtle.digest.bind(globalThis.crypto.subtle);
let digesting = 0;
globalThis.crypto.subtle.digest = async (...args: Parameters<SubtleCrypto["digest"]>) => {
  digesting += 1;
  try {
    return await realDigest(...args);
  } finally {
    digesting -= 1;
  }
};
let probe: () => unknown = () => null;
async function settle() {
  let quiet = 0;
  let last: unknown = probe();
  for (let round = 0; round < 400 && (quiet < 6 || digesting > 0); round += 1) {
    await new Promise<void>((resolve) => realTimeout(resolve, digesting > 0 ? 5 : 1));
    await vi.advanceTimersByTimeAsync(1);
    const now = probe();
    quiet = now === last && digesting === 0 ? quiet + 1 : 0;
    last = now;
  }
}

function proofWith(client: SourceProofClient, inputs: Partial<SourceProofInputs> = {}) {
  const hooks = { openSignIn: vi.fn(), reloadRefs: vi.fn(async () => undefined), onReviewStart: vi.fn(), onSourceMoved: vi.fn() };
  const proof = new ShareSourceProof(client, { ...INPUTS, ...inputs }, hooks, translate);
  probe = () => proof.store.getState();
  return { proof, hooks };
}

describe("the source proof controller", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it("starts authority once per binding, the cloud status first, and then reviews the branch", async () => {
    const { client, log } = fakeClient();
    const { proof, hooks } = proofWith(client);
    await settle();
    expect(log).toEqual(["cloud_status", "start read-only", "fetch", "snapshot refs/heads/main", "review"]);
    const view = proof.view();
    expect([view.authorityEvidenceId, view.snapshot?.sourceOid, view.receipt?.id, view.resolving]).toEqual(["at-1", SNAPSHOT.sourceOid, "rc-1", false]);
    expect(hooks.onReviewStart).toHaveBeenCalledWith("main");
    proof.setInputs({ ...INPUTS });
    await settle();
    expect(log.filter((l) => l.startsWith("start"))).toHaveLength(1);
  });

  it("sends the review request with the attempt, the snapshot, the draft nonce and the fetch", async () => {
    const reviewShareSource = vi.fn(async () => receipt());
    const { client } = fakeClient({ reviewShareSource });
    proofWith(client);
    await settle();
    expect(reviewShareSource).toHaveBeenCalledWith("org-1", expect.objectContaining({
      ...SNAPSHOT, sourceAuthorityEvidenceId: "at-1", providerRepositoryId: "42", instanceOrigin: "https://github.com", mode: "read-only",
      localFetchOperationId: "op-fetch", fetchStartedAt: "2026-03-01T11:59:58Z", fetchCompletedAt: "2026-03-01T11:59:59Z",
      draftNonce: expect.any(String), requestId: expect.any(String) }));
  });

  it("follows a waiting attempt every 2 s until the provider confirms after 5 s", async () => {
    let confirmed = false;
    const { client, log } = fakeClient({
      startShareSourceAuthority: () => attempt("at-w", false),
      getShareSourceAuthorityStatus: () => attempt("at-w", confirmed),
    });
    const { proof } = proofWith(client);
    await settle();
    expect(proof.view().authorityWaiting).toBe(true);
    await vi.advanceTimersByTimeAsync(4000);
    await settle();
    expect(log.filter((l) => l === "getShareSourceAuthorityStatus")).toHaveLength(2);
    confirmed = true;
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(log.filter((l) => l === "getShareSourceAuthorityStatus")).toHaveLength(3);
    expect([proof.view().authorityWaiting, proof.view().authorityEvidenceId, !!proof.view().receipt]).toEqual([false, "at-w", true]);
  });

  it("ends waiting with the not-granted text when the attempt stops pending without being usable", async () => {
    const { client } = fakeClient({
      startShareSourceAuthority: () => attempt("at-w", false),
      getShareSourceAuthorityStatus: () => attempt("at-w", false, "failed"),
    });
    const { proof } = proofWith(client);
    await settle();
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(proof.view().authorityFailure).toBe(translate("share.wizard.authorityNotGranted"));
  });

  it("asks for authority again when the mode changes, and drops the earlier evidence", async () => {
    const modes: string[] = [];
    const { client } = fakeClient({ startShareSourceAuthority: (request: { mode: string }) => { modes.push(request.mode); return attempt(`at-${modes.length}`, true); } });
    const { proof } = proofWith(client);
    await settle();
    proof.setInputs({ ...INPUTS, mode: "pr-bridge" });
    expect(proof.view().authorityEvidenceId).toBeNull();
    await settle();
    expect(modes).toEqual(["read-only", "pr-bridge"]);
    expect(proof.view().authorityEvidenceId).toBe("at-2");
    expect(proof.view().receipt?.id).toBe(`rc-${receipts}`);
  });

  // When each event comes, against the review's own fetch (record "op-fetch"): during the
  // fetch, before its answer; after the answer, while the snapshot is read; or after the
  // review, later than any fixed window would wait.
  const OWN = { reason: "operation-completed", operationId: "op-fetch" };
  const OTHER = { reason: "operation-completed", operationId: "op-other" };
  const OUTSIDE = { reason: "external-change" };
  it.each<[string, "fetch" | "snapshot" | "after", { reason: string; operationId?: string }, number]>([
    ["its own fetch's event before the fetch answered", "fetch", OWN, 1],
    ["its own fetch's event after the answer, during the review", "snapshot", OWN, 1],
    ["its own fetch's event long after the review", "after", OWN, 1],
    ["another operation ended during the fetch, which the snapshot read after it shows", "fetch", OTHER, 1],
    ["another operation ended after the review", "after", OTHER, 2],
    ["an outside change during the fetch", "fetch", OUTSIDE, 1],
    ["an outside change after the review", "after", OUTSIDE, 2],
  ])("%s: %s reviews", async (_name, when, change, reviews) => {
    let proof: ShareSourceProof | null = null;
    let fetches = 0;
    const { client } = fakeClient({
      executeDirectOperation: () => {
        fetches += 1;
        if (when === "fetch" && fetches === 1) proof!.noteRepositoryChanged(change);
        return record();
      },
      getShareSourceReviewSnapshot: () => {
        if (when === "snapshot" && fetches === 1) proof!.noteRepositoryChanged(change);
        return SNAPSHOT;
      },
    });
    proof = proofWith(client).proof;
    await settle();
    const first = proof.view().receipt?.id;
    expect(first).toBeDefined();
    if (when === "after") {
      await vi.advanceTimersByTimeAsync(60_000);
      proof.noteRepositoryChanged(change);
      if (reviews > 1) expect([proof.view().snapshot, proof.view().recheckingSnapshot]).toEqual([null, SNAPSHOT]);
      await settle();
    }
    expect(fetches).toBe(reviews);
    expect(proof.view().resolving).toBe(false);
    expect(proof.view().receipt?.id === first).toBe(reviews === 1);
    // Its own fetch's event, arriving once more, changes nothing.
    proof.noteRepositoryChanged(OWN);
    await settle();
    expect(fetches).toBe(reviews);
  });

  it("a failed fetch's own event does not start another review by itself", async () => {
    let proof: ShareSourceProof | null = null;
    let fetches = 0;
    const { client } = fakeClient({ executeDirectOperation: () => {
      fetches += 1;
      proof!.noteRepositoryChanged(OWN);
      return record({ status: "failed", redactedError: "fatal: unreachable" });
    } });
    proof = proofWith(client).proof;
    await settle();
    expect([proof.view().sourceFailure, fetches]).toEqual(["fatal: unreachable", 1]);
  });

  it("a spent receipt no longer counts, so a fresh review follows", async () => {
    const { client, log } = fakeClient();
    const { proof } = proofWith(client);
    await settle();
    const spent = { ...INPUTS, spentReceiptId: proof.view().receipt!.id };
    // Read with the host's inputs before they reach the store (the render before its effect),
    // the spent receipt is already no proof.
    expect([proof.view(spent).receipt, proof.view(spent).snapshot]).toEqual([null, null]);
    proof.setInputs(spent);
    await settle();
    expect(log.filter((l) => l === "review").length).toBe(2);
    expect(proof.view().receipt).not.toBeNull();
  });

  it("a failed fetch shows its error and reads no snapshot, then waits for the person", async () => {
    const { client, log } = fakeClient({ executeDirectOperation: () => record({ status: "failed", redactedError: "fatal: unreachable" }) });
    const { proof } = proofWith(client);
    await settle();
    expect(proof.view().sourceFailure).toBe("fatal: unreachable");
    expect(log.some((l) => l.startsWith("snapshot"))).toBe(false);
    await settle();
    expect(log.filter((l) => l === "executeDirectOperation")).toHaveLength(1);
    proof.view().reviewAgain();
    await settle();
    expect(log.filter((l) => l === "executeDirectOperation")).toHaveLength(2);
  });

  it.each([
    ["a moved source", "VNT-SHARE-SOURCE-CHANGED", (p: ShareSourceProof) => p.view().moved],
    ["Git that cannot fetch", "VNT-GIT-RUNTIME-0003", (p: ShareSourceProof) => p.view().sourceFailure
      === "Git could not fetch origin. Check that this repository's normal SSH or HTTPS credential is available, then retry."],
  ])("%s ends the review", async (_name, code, check) => {
    const { client } = fakeClient({ reviewShareSource: () => { throw { code, summary: "refused" }; } });
    const { proof, hooks } = proofWith(client);
    await settle();
    expect(check(proof)).toBe(true);
    expect(hooks.onSourceMoved).toHaveBeenCalledTimes(code === "VNT-SHARE-SOURCE-CHANGED" ? 1 : 0);
  });

  it("an expired sign-in opens the sign-in dialog instead of an error", async () => {
    const { client } = fakeClient({ startShareSourceAuthority: () => { throw { code: "VNT-CLOUD-0401", summary: "Sign in to use this cloud feature." }; } });
    const { proof, hooks } = proofWith(client);
    await settle();
    expect(proof.view().authorityFailure).toBe("Sign in, then retry the repository checks to continue sharing.");
    expect(hooks.openSignIn).toHaveBeenCalledTimes(1);
  });

  it("refuses a link whose values hold a line feed, and starts nothing for an unsupported connection", async () => {
    const { client, log } = fakeClient();
    const { proof } = proofWith(client, { link: { remoteName: "origin\nother", providerRepositoryId: "42" } });
    await settle();
    expect(proof.view().authorityFailure).toBe("The repository link could not be proven.");
    expect(log.some((l) => l.startsWith("start"))).toBe(false);
    const gitlab = fakeClient();
    const unsupported = proofWith(gitlab.client, { connection: { id: "c", origin: "https://gitlab.com", credentialLocation: "local-keychain" } });
    await settle();
    expect([unsupported.proof.view().authoritySupported, gitlab.log]).toEqual([false, []]);
  });

  it("signed out it starts nothing and a start asks for the sign-in", async () => {
    const { client, log } = fakeClient();
    const { proof, hooks } = proofWith(client, { signedIn: false });
    await settle();
    expect([proof.view().authoritySignInRequired, log]).toEqual([true, []]);
    proof.startAuthority();
    expect(hooks.openSignIn).toHaveBeenCalledTimes(1);
  });

  it("cancels a waiting attempt when the host ends it", async () => {
    const { client, log } = fakeClient({ startShareSourceAuthority: () => attempt("at-w", false),
      getShareSourceAuthorityStatus: () => attempt("at-w", false) });
    const { proof } = proofWith(client);
    await settle();
    proof.end();
    await settle();
    expect(log).toContain("cancel at-w");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(log.filter((l) => l === "getShareSourceAuthorityStatus")).toHaveLength(0);
  });
});
