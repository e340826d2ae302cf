import { describe, expect, it } from "vitest";
import type { Reference, ShareBranch, ShareManifestPreview, ShareMutationPreview, ShareOperation, ShareSourceReviewReceipt,
  ShareSourceReviewSnapshot } from "../../bridge/records";
import { translate } from "../../text";
import {
  addBlockedReason, addConfirmationTexts, branchAddBlockers, branchAddCandidates, branchAddRequest, branchAddStatus, branchServingState,
  isShareableBranchName, removalTexts, removalToast, type BranchAddState,
} from "./branches";
import { ShareMutationController } from "./protocol";
import { proofView } from "./sourceProof";

const t = translate;
const branch = (more: Partial<ShareBranch>): ShareBranch => ({ id: "b-1", name: "main", sourceBranch: "refs/heads/main", state: "active",
  primary: false, activatedAt: "2026-01-01T00:00:00Z", sync: { state: "idle", detail: null, lastSyncedAt: null }, ...more });

describe("shareable branch names", () => {
  it.each<[string, boolean]>([
    ["main", true], ["feature/x", true], ["release-1.2_rc", true], ["a", true],
    ["vantorel/tmp", false], ["Vantorel/x", false], ["release.lock", false], ["topic/Fix.LOCK", false],
    ["HEAD", false], ["head", false], ["0123456789abcdef0123456789abcdef01234567", false], ["a".repeat(64).replace(/a/g, "f"), false],
    ["0123456789abcdef0123456789abcdef0123456", true],
    ["", false], ["a..b", false], ["-lead", false], ["trail-", false], ["sp ace", false], ["a//b", false], ["x".repeat(49), false],
    [Array(17).fill("p").join("/"), false], [Array(16).fill("p").join("/"), true], ["é", false],
  ])("%s: %s", (name, shareable) => expect(isShareableBranchName(name)).toBe(shareable));
});

describe("the candidates of the remote", () => {
  const remote = (shortName: string): Reference => ({ name: `refs/remotes/${shortName}`, shortName, type: "remote-branch", oid: "1".repeat(40) });
  const refs = [remote("origin/main"), remote("origin/feature/x"), remote("origin/vantorel/tmp"), remote("origin/release.lock"),
    remote("origin/HEAD"), remote(`origin/${"ab".repeat(20)}`), remote("origin/Docs"), remote("upstream/other"),
    { name: "refs/heads/local", shortName: "local", type: "local-branch", oid: "2".repeat(40) } as Reference];
  it("leaves out what is shared and HEAD, and lists unshareable names as such", () => {
    const shared = [branch({ name: "main", primary: true }), branch({ id: "b-2", name: "docs", sourceBranch: "refs/heads/documentation" })];
    expect(branchAddCandidates(refs, "origin", shared)).toEqual([
      { name: "ab".repeat(20), shareable: false }, { name: "feature/x", shareable: true },
      { name: "release.lock", shareable: false }, { name: "vantorel/tmp", shareable: false },
    ]);
  });
  it("leaves out a branch whose source reference is shared under another name", () => {
    const shared = [branch({ name: "primary", sourceBranch: "refs/heads/feature/x" })];
    expect(branchAddCandidates(refs, "origin", shared).map((c) => c.name)).not.toContain("feature/x");
  });
});

describe("serving states and the add block", () => {
  it.each<[Partial<ShareBranch>, string]>([
    [{ state: "active" }, "serving"], [{ state: "removing" }, "removing"], [{ state: "adding", activatedAt: null }, "adding"],
    [{ state: "adding", activatedAt: "2026-01-01T00:00:00Z" }, "reinstalling"], [{ state: "queued", activatedAt: null }, "adding"],
  ])("%o is %s", (more, state) => expect(branchServingState(branch(more))).toBe(state));

  it.each<[string, number, number, string | null]>([
    ["active", 3, 3, null], ["paused", 2, 2, null], ["creating", 1, 1, "not-serving"], ["revoked", 3, 3, "not-serving"],
    ["active", 4, 3, "scope-updating"],
  ])("a share %s at generations %d/%d: %s", (status, latest, active, reason) => {
    expect(addBlockedReason({ status, latestRulesGeneration: latest, activeRulesGeneration: active })).toBe(reason);
  });
  it("tells to wait while the rules are republished", () => {
    expect(t("share.branches.addBlockedScope")).toBe("Wait for the change to this share's files to publish, then add the branch.");
  });
});

describe("removing a branch", () => {
  const share = { branches: [branch({ name: "trunk", primary: true }), branch({ id: "b-2", name: "feature/x" })], sourceBranch: "refs/heads/main" };
  it("withdraws a branch that never served", () => {
    const texts = removalTexts(branch({ name: "feature/x", state: "adding", activatedAt: null }), share, t);
    expect(texts.summary).toBe("feature/x has not reached recipients yet, so it is withdrawn.");
    expect(texts.consequences).toEqual(["Nothing is rebuilt, and recipient access is not paused.",
      "If feature/x starts serving before you confirm, removing it rebuilds the repository instead and briefly pauses recipient access.",
      "Anything already cloned, copied, or cached cannot be recalled."]);
  });
  it("withdraws a branch waiting to be installed again, saying so", () => {
    expect(removalTexts(branch({ name: "feature/x", state: "adding" }), share, t).summary)
      .toBe("feature/x is waiting to be installed again after a rebuild, so it is withdrawn.");
  });
  it("rebuilds from the primary branch to remove a serving one", () => {
    const texts = removalTexts(branch({ name: "feature/x" }), share, t);
    expect([texts.title, texts.summary, texts.consequences[0], texts.confirmLabel]).toEqual(["Stop sharing feature/x",
      "Recipients lose feature/x, and the repository is rebuilt without it.",
      "Recipients briefly lose access to every shared branch while the repository is rebuilt from trunk.", "Remove branch"]);
    expect(removalTexts(branch({ name: "feature/x" }), { ...share, branches: [] }, t).consequences[0]).toContain("rebuilt from main.");
  });
  it.each<[string, string]>([
    ["succeeded", "feature/x is no longer shared."],
    ["pending", "Removing feature/x. Recipients briefly lose access while the repository is rebuilt."],
  ])("after the apply answered %s", (state, text) => expect(removalToast({ state } as ShareOperation, "feature/x", t)).toBe(text));
});

// --- Adding a branch ---

const SNAPSHOT: ShareSourceReviewSnapshot = { remoteName: "origin", sourceBranch: "refs/heads/feature/x", sourceOid: "c".repeat(40),
  treeOid: "d".repeat(40), fetchedAt: "2026-03-01T12:00:00Z" };
const MANIFEST = { canonicalDigest: "canon", findingsDigest: "found", sourceOid: SNAPSHOT.sourceOid } as ShareManifestPreview;

describe("what stands in the way of an addition", () => {
  it("drops the pending measurement and adds the missing proof", () => {
    expect(branchAddBlockers([{ code: "preview-pending" }, { code: "blocking-finding", count: 2 }], null, true).map((b) => b.code))
      .toEqual(["blocking-finding", "source-authority", "source-moved"]);
    expect(branchAddBlockers([{ code: "preview-pending" }], "at-1", false)).toEqual([]);
  });

  const ready: BranchAddState = { proof: { snapshot: SNAPSHOT, receipt: { id: "rc-1" }, authorityEvidenceId: "at-1", authorityWaiting: false,
    resolving: false }, branch: "feature/x", bodyProblem: false, manifest: MANIFEST, measuring: false, blockers: [] };
  it.each<[string, Partial<BranchAddState>, string | null]>([
    ["a body problem says nothing", { bodyProblem: true }, null],
    ["no branch", { branch: null }, "Choose the branch to add."],
    ["authority waiting", { proof: { ...ready.proof, authorityWaiting: true } }, "share.wizard.authorityWaiting"],
    ["measuring", { measuring: true, manifest: null }, "Counting what is in scope"],
    ["ready", {}, "Review and confirm adding feature/x."],
    ["blocked", { blockers: [{ code: "scope-too-large" }] }, "This branch cannot be added yet"],
  ])("the status line: %s", (_name, more, text) => {
    const status = branchAddStatus({ ...ready, ...more });
    expect(status && (status.key.startsWith("share.wizard.authority") ? status.key : t(status.key, { branch: status.branch }))).toBe(text);
  });

  it("confirms the reviewed commit in twelve characters, and contributions only for a share that takes pushes", () => {
    const texts = addConfirmationTexts("feature/x", { name: "Docs", mode: "pr-bridge" }, SNAPSHOT.sourceOid, t);
    expect(texts.title).toBe("Add feature/x to Docs");
    expect(texts.consequences[1]).toBe(`Its shared history starts at the reviewed commit ${"c".repeat(12)} and has nothing in common with the other shared branches.`);
    expect(texts.consequences).toHaveLength(5);
    expect(addConfirmationTexts("feature/x", { name: "Docs", mode: "read-only" }, SNAPSHOT.sourceOid, t).consequences).toHaveLength(4);
  });
});

describe("preparing an addition after a cancelled one", () => {
  const receipt = (id: string) => ({ id, expiresAt: "2099-01-01T00:00:00Z" }) as ShareSourceReviewReceipt;
  const inputs = { accountId: "acct-1", orgId: "org-1", repositoryId: "repo-1", signedIn: true, link: { remoteName: "origin", providerRepositoryId: "42" },
    connection: { id: "conn-1", origin: "https://github.com", credentialLocation: "local-keychain" }, branch: "feature/x", mode: "read-only" as const };
  const binding = JSON.stringify(["42", "conn-1", "https://github.com", "origin", "read-only"]);
  const reviewed = (id: string, spent: string | null) => proofView({
    authority: { kind: "granted", attemptId: "at-1", binding, expiresAt: "2099-01-01T00:00:00Z" },
    review: { kind: "reviewed", snapshot: SNAPSHOT, receipt: receipt(id), branch: "feature/x", changeCount: 0, attemptId: "at-1" },
    lastReview: null, changeCount: 0, reviewHeld: false, inputs: { ...inputs, spentReceiptId: spent },
  });
  // As the dialog builds it: the preview first spends the receipt, then asks the service.
  const controllerFor = (receiptId: string, spend: (id: string) => void, sent: unknown[]) => new ShareMutationController(
    (requestId) => ({ ...branchAddRequest(requestId, SNAPSHOT, receiptId, MANIFEST, new Set(["z", "a"]), "at-1", null) }),
    async (intent) => { spend(intent.sourceReviewReceiptId as string); sent.push(intent); return { id: `pv-${sent.length}` } as ShareMutationPreview; },
    async () => ({ id: "op-1" }) as ShareOperation);

  it("spends the first receipt, so that the second preparation waits for a new review and carries its receipt", async () => {
    let spent: string | null = null;
    const sent: Record<string, unknown>[] = [];
    const first = reviewed("rc-1", spent).receipt;
    expect(first?.id).toBe("rc-1");
    await controllerFor(first!.id, (id) => { spent = id; }, sent).prepare("rq-1");
    // Cancelled: the same review is no longer current, so nothing can be prepared from it.
    expect(reviewed("rc-1", spent).receipt).toBeNull();
    const second = reviewed("rc-2", spent).receipt;
    await controllerFor(second!.id, (id) => { spent = id; }, sent).prepare("rq-2");
    expect(sent.map((s) => [s.requestId, s.sourceReviewReceiptId])).toEqual([["rq-1", "rc-1"], ["rq-2", "rc-2"]]);
    expect(sent[0]).toEqual({ requestId: "rq-1", sourceBranch: "refs/heads/feature/x", observedSourceOid: SNAPSHOT.sourceOid,
      reviewedTreeOid: SNAPSHOT.treeOid, reviewManifestDigest: "canon", reviewedFindingsDigest: "found", acknowledgedFindingDigests: ["a", "z"],
      sourceReviewReceiptId: "rc-1", sourceAuthorityEvidenceId: "at-1" });
  });
});
