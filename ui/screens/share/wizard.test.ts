import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShareMutationPreview, ShareOperation } from "../../bridge/records";
import { createAppDataStore } from "../../stores/appData";
import { createNavigationStore } from "../../stores/navigation";
import { memoryStorage, flush, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import { isInvalidAccessExpiry, parseAccessExpiry, presetExpiry, accessExpiryText, shownPreset } from "./accessExpiry";
import {
  createShareSubmissions, isUnknownOutcome, NOT_PERSISTED, scopeRefusal, SHARE_SUBMISSIONS_KEY, snapshotMessageToSend, submissionKey, UNRESOLVED,
  type ShareCreateDraft, type ShareCreateRequest, type ScopeStepInput,
} from "./creation";
import { ShareCreationFlow, type CreationHooks } from "./creationFlow";
import { currentBinding } from "./sourceProof";
import { sourceReadError } from "./sourceReads";
import { addRecipient, shareModeOf, type WizardRecipient } from "./recipients";
import { createShareOperationTracker } from "./tracker";
import { wizardRequest } from "./ShareWizardHost";
import { consentFor, footerStatus, refusalText, shareStepButton, submitFailure, type FooterInput } from "./wizardFooter";
import { ADDRESS_PATTERN, effectiveBranch, effectiveName, effectiveSlug, readShareDraft, slugFor } from "./wizardDraft";

const validDraft = {
  name: "Docs", slug: null, branch: "main", rules: [{ path: "docs", kind: "include", isDir: true }],
  recipients: [{ email: "ann@example.com", role: "read", expiresAt: null }], pushTarget: "direct",
};

describe("the saved draft", () => {
  it("restores every part of a draft that reads", () => {
    expect(readShareDraft(JSON.stringify(validDraft))).toEqual(validDraft);
  });

  it.each<[string, unknown]>([
    ["one recipient's e-mail is not an address", { ...validDraft, recipients: [...validDraft.recipients, { email: "not mail", role: "read", expiresAt: null }] }],
    ["the name is 201 characters long", { ...validDraft, name: "x".repeat(201) }],
    ["a role no share knows", { ...validDraft, recipients: [{ email: "ann@example.com", role: "admin", expiresAt: null }] }],
    ["an expiry that is no date", { ...validDraft, recipients: [{ email: "ann@example.com", role: "read", expiresAt: "soon" }] }],
    ["a rule without its folder flag", { ...validDraft, rules: [{ path: "docs", kind: "include" }] }],
    ["rules that do not normalise", { ...validDraft, rules: [{ path: "../up", kind: "include", isDir: true }] }],
    ["more than 1000 recipients", { ...validDraft, recipients: Array.from({ length: 1001 }, (_, i) => ({ email: `p${i}@example.com`, role: "read", expiresAt: null })) }],
    ["a list in place of the object", [validDraft]],
  ])("is discarded whole when %s", (_name, stored) => {
    expect(readShareDraft(JSON.stringify(stored))).toBeNull();
  });

  it("is none for no text, a text past 500000 characters or one that is no JSON", () => {
    expect(readShareDraft(null)).toBeNull();
    expect(readShareDraft(`{"name":"${"x".repeat(500_000)}"}`)).toBeNull();
    expect(readShareDraft("{")).toBeNull();
  });

  it("reads any push target but direct as pull requests", () => {
    expect(readShareDraft(JSON.stringify({ ...validDraft, pushTarget: "elsewhere" }))?.pushTarget).toBe("pull-request");
  });
});

describe("the wizard's host", () => {
  it.each<[string, unknown, boolean]>([
    ["the triple", { accountId: "u1", orgId: "org-1", repositoryId: "r1" }, true],
    ["a value with a share id", { accountId: "u1", orgId: "org-1", repositoryId: "r1", shareId: "sh-1" }, false],
    ["a blank organisation", { accountId: "u1", orgId: "", repositoryId: "r1" }, false],
    ["no value", null, false],
  ])("opens for %s: %s", (_name, value, opens) => {
    expect(wizardRequest(value) !== null).toBe(opens);
  });
});

describe("the effective name, address and branch", () => {
  it.each<[string, string]>([
    ["Docs & Guides (v2)", "docs-guides-v2"],
    ["  --Hello--World--  ", "hello-world"],
    ["Ünïcode only", "n-code-only"],
    ["a".repeat(80), "a".repeat(63)],
  ])("the name %j gives the address %j", (name, slug) => {
    expect(slugFor(name)).toBe(slug);
  });

  it.each<[string, boolean]>([["docs-guides-v2", true], ["a", false], ["-docs", false], ["Docs", false], ["d".repeat(63), true], ["d".repeat(64), false]])(
    "the address %j matches the pattern: %s", (slug, valid) => { expect(ADDRESS_PATTERN.test(slug)).toBe(valid); });

  it("names the share after its one included folder, else after the repository", () => {
    const folder = [{ path: "guides/api", kind: "include" as const, isDir: true }];
    expect(effectiveName("", folder, "proj", translate)).toBe("api");
    expect(effectiveName("", [...folder, { path: "README.md", kind: "include" as const, isDir: false }], "proj", translate)).toBe("proj share");
    expect(effectiveName("Mine", folder, "proj", translate)).toBe("Mine");
    expect(effectiveSlug(null, "Docs & Guides (v2)")).toBe("docs-guides-v2");
    expect(effectiveSlug("typed", "Docs")).toBe("typed");
  });

  it.each<[string, string | null, Parameters<typeof effectiveBranch>[3], string | null, string | null]>([
    ["the chosen branch", "dev", null, null, "dev"],
    ["the upstream on the remote", null, { head: { kind: "branch", ref: "refs/heads/local" }, upstream: { ref: "refs/remotes/origin/release", ahead: 0, behind: 0, diverged: false } }, null, "release"],
    ["the current branch", null, { head: { kind: "branch", ref: "refs/heads/release" } }, null, "release"],
    ["the remote's default", null, { head: { kind: "detached" } }, "refs/remotes/origin/dev", "dev"],
    ["main before the rest", null, null, null, "main"],
  ])("%s", (_name, chosen, status, defaultBranch, expected) => {
    expect(effectiveBranch(chosen, ["dev", "main", "release"], "origin", status, defaultBranch)).toBe(expected);
  });
});

const scope = (more: Partial<ScopeStepInput> = {}): ScopeStepInput => ({ repositoryOpen: true, readError: null, linksLoaded: true,
  linkCount: 1, connectionsRead: true, connectionKnown: true, name: "Docs", slug: "docs", branch: "main", branchesListed: true, reviewed: true,
  ruleCount: 1, ...more });

describe("the first step's refusals", () => {
  it.each<[string, Partial<ScopeStepInput>, string | null]>([
    ["none when everything is there", {}, null],
    ["two provider links", { linkCount: 2, name: "" }, "This clone has more than one linked source. Choose the source remote in Repository Settings before sharing."],
    ["no link", { linkCount: 0 }, "This repository is not linked to a provider repository."],
    ["no connection", { connectionKnown: false }, "The provider account behind this repository link is not connected."],
    // A failed read is its own error, whatever it left missing; one not answered yet says nothing of it.
    ["failed connections read", { connectionKnown: false, readError: "VNT-STORE-0001: database is locked" },
      "VNT-STORE-0001: database is locked"],
    ["failed links read", { linksLoaded: false, linkCount: 0, branch: null, readError: "VNT-STORE-0001: database is locked" },
      "VNT-STORE-0001: database is locked"],
    ["connections not read yet", { connectionKnown: false, connectionsRead: false }, null],
    ["a blank name", { name: "  " }, "Give this share a name."],
    ["an invalid address", { slug: "A" }, "Fix the address before continuing."],
    ["no branch", { branch: null }, "Choose the branch to share from."],
    // Never fetched, the remote has no branch to choose: the chooser is empty, and this says why.
    ["no fetched branch", { branch: null, branchesListed: false },
      "The linked remote has not been fetched here, so it has no branch to choose yet. Fetch it, then choose the branch to share from."],
    ["no review", { reviewed: false }, "Review the branch before choosing what to share."],
    ["nothing selected", { ruleCount: 0 }, "Select at least one file or folder."],
  ])("%s", (_name, more, expected) => {
    const refusal = scopeRefusal(scope(more));
    expect(refusal === null ? null : refusalText(refusal, translate)).toBe(expected);
  });
});

describe("the first step over the store's reads", () => {
  it("a rejected connections read refuses with its error, and its next answer lifts that", async () => {
    const store = createAppDataStore({ navigation: createNavigationStore({ storage: memoryStorage() }), log: { warn: vi.fn() } });
    const { client, pending } = scriptedClient();
    const refusal = () => scopeRefusal(scope({ connectionKnown: store.getState().providerConnections.length > 0,
      connectionsRead: store.getState().providerConnectionsRead.readAt !== null, readError: sourceReadError(store.getState(), "a") }));
    const first = store.getState().reloadProviderConnections(client).catch(() => undefined);
    await pending("listProviderConnections")[0].fail({ code: "VNT-STORE-0001", summary: "database is locked" });
    await first;
    expect(refusal()).toEqual({ error: "VNT-STORE-0001: database is locked" });
    const second = store.getState().reloadProviderConnections(client);
    await pending("listProviderConnections")[1].answer([]);
    await second;
    expect(refusal()).toEqual({ key: "share.wizard.refusalNoConnection" });
  });
});

describe("recipients and the mode", () => {
  const members = [{ userId: "u-2", email: "Bo@Example.com", displayName: "Bo", role: "member" }];
  const now = Date.parse("2026-03-01T12:00:00Z");

  it("lower-cases an address, names members and refuses duplicates and unreadable expiries", () => {
    const added = addRecipient([], "  BO@example.COM ", "write", "", members, now);
    expect(added).toEqual({ ok: true, recipient: { email: "bo@example.com", role: "write", expiresAt: null, userId: "u-2", displayName: "Bo" } });
    const listed = added.ok ? [added.recipient] : [];
    expect(addRecipient(listed, "bo@example.com", "read", "", members, now)).toEqual({ ok: false, refusal: "share.wizard.recipientDuplicate" });
    expect(addRecipient(listed, "no-at-sign", "read", "", members, now)).toEqual({ ok: false, refusal: "share.wizard.recipientInvalid" });
    expect(addRecipient(listed, "c@example.com", "read", "2026-02-30", members, now)).toEqual({ ok: false, refusal: "share.wizard.recipientExpiryInvalid" });
    expect(addRecipient(listed, "c@example.com", "read", "2026-02-01", members, now)).toEqual({ ok: false, refusal: "accessExpiry.invalid" });
    expect(addRecipient(listed, "c@example.com", "read", "", members, now)).toMatchObject({ ok: true, recipient: { userId: null } });
  });

  it("a write recipient makes the share pr-bridge: the consent given for read-only no longer counts and the authority binding changes", () => {
    const reader: WizardRecipient = { email: "a@example.com", role: "read", expiresAt: null, userId: null, displayName: null };
    const before = shareModeOf([reader]);
    const after = shareModeOf([reader, { ...reader, email: "b@example.com", role: "write" }]);
    expect([before, after]).toEqual(["read-only", "pr-bridge"]);
    const consent = { mode: before, transportId: "t-1", ciId: null };
    expect(consentFor(consent, before)).toBe(consent);
    expect(consentFor(consent, after)).toBeNull();
    const inputs = { accountId: "u", orgId: "o", repositoryId: "r", signedIn: true, branch: "main", spentReceiptId: null,
      link: { remoteName: "origin", providerRepositoryId: "101" }, connection: { id: "c", origin: "https://github.com", credentialLocation: "local" } };
    expect(currentBinding({ ...inputs, mode: after })).not.toBe(currentBinding({ ...inputs, mode: before }));
  });

  it("sends a first commit message only when edited, not blank and not the commit's own", () => {
    expect(snapshotMessageToSend(null, "Subject")).toBeNull();
    expect(snapshotMessageToSend("  Subject \n", "Subject")).toBeNull();
    expect(snapshotMessageToSend("   ", "Subject")).toBeNull();
    expect(snapshotMessageToSend("Mine", "Subject")).toBe("Mine");
  });
});

describe("the footer", () => {
  const footer = (more: Partial<FooterInput> = {}): FooterInput => ({ step: "share", submit: { kind: "idle" }, anyReview: true, rechecking: false,
    authorityFailure: null, sourceFailure: null, prepared: null, refusal: null, blocked: false, pendingEmail: "", consented: true, ...more });

  it.each<[string, Partial<FooterInput>, string | null]>([
    ["a typed but not added e-mail blocks", { pendingEmail: " cy@example.com " }, "Add cy@example.com, or clear the field."],
    ["no consent", { consented: false }, "Server-side use of this source has to be agreed to before a share can be created."],
    ["blockers", { blocked: true, pendingEmail: "x@example.com" }, "This cannot be created yet"],
    ["preparing", { prepared: { text: "t", state: "preparing" } }, "Checking this exact request with the service…"],
    // The failure is shown whole above the steps: the status line beside "Back" says nothing.
    ["an unknown outcome first", { submit: { kind: "unknown", message: "Lost." }, prepared: { text: "t", state: "preparing" } }, null],
    ["reconciling", { submit: { kind: "reconciling" } }, "The service did not answer whether the share was created. Recovering the original request…"],
    ["no review on the second step", { anyReview: false, authorityFailure: "No authority." }, "No authority."],
    ["the first step's refusal", { step: "scope", refusal: { key: "share.wizard.refusalNoName" } }, "Give this share a name."],
    ["nothing to say", { step: "scope" }, null],
  ])("%s", (_name, more, expected) => {
    expect(footerStatus(footer(more), translate)).toBe(expected);
  });

  // One "Check again": while the request is stored its notice offers it, and the footer none.
  it("offers Check again while the outcome is unknown, from the stored request's notice alone", () => {
    const ready = { text: "t", state: "ready" as const, preview: {} as ShareMutationPreview };
    expect(shareStepButton({ blocked: false, prepared: ready, submit: { kind: "unknown", message: "m" }, stored: true, rechecking: false }))
      .toEqual({ kind: "none" });
    expect(shareStepButton({ blocked: false, prepared: ready, submit: { kind: "unknown", message: "m" }, stored: false, rechecking: false }))
      .toEqual({ kind: "create", labelKey: "share.wizard.retryCreate", enabled: true, busy: false });
    expect(submitFailure({ kind: "unknown", message: "Lost." })).toBe("Lost.");
    expect(submitFailure({ kind: "idle" })).toBeNull();
    expect(shareStepButton({ blocked: false, prepared: { text: "t", state: "failed", message: "m" }, submit: { kind: "idle" }, stored: false, rechecking: false }))
      .toEqual({ kind: "retry", labelKey: "share.wizard.retryChecks", enabled: true, busy: false });
    expect(shareStepButton({ blocked: true, prepared: ready, submit: { kind: "idle" }, stored: false, rechecking: false })).toEqual({ kind: "none" });
  });
});

describe("access expiry", () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it.each<[string, string, Parameters<typeof presetExpiry>[0], string]>([
    ["six months from 31 August: the end of February", "2025-08-31T09:00:00", "m6", "2026-02-28"],
    ["six months from 31 August before a leap year", "2023-08-31T09:00:00", "m6", "2024-02-29"],
    ["30 days from 1 January", "2025-01-01T23:30:00", "d30", "2025-01-31"],
    ["7 days across a month", "2025-03-28T00:10:00", "d7", "2025-04-04"],
    ["24 months", "2025-02-15T12:00:00", "m24", "2027-02-15"],
  ])("%s", (_name, today, preset, expected) => {
    vi.setSystemTime(new Date(today));
    expect(presetExpiry(preset, new Date())).toBe(expected);
    expect(shownPreset(expected, preset, new Date())).toBe(preset);
    expect(shownPreset("2030-01-01", preset, new Date())).toBe("custom");
  });

  it("reads only real calendar days, to the end of that local day", () => {
    expect(parseAccessExpiry("2025-02-30")).toBeNull();
    expect(isInvalidAccessExpiry("2025-02-30")).toBe(true);
    expect(isInvalidAccessExpiry(" ")).toBe(false);
    expect(parseAccessExpiry("2024-02-29")).toBe("2024-02-29T23:59:59.999Z");
    expect(parseAccessExpiry("25-02-01")).toBeNull();
    expect(accessExpiryText("2024-02-29T23:59:59.999Z")).toBe("2024-02-29");
    expect(accessExpiryText("soon")).toBe("");
  });

  it("accepts today until the end of the local day", () => {
    const members: never[] = [];
    vi.setSystemTime(new Date("2026-05-10T23:59:59.000"));
    expect(addRecipient([], "a@example.com", "read", "2026-05-10", members, Date.now())).toMatchObject({ ok: true });
    vi.setSystemTime(new Date("2026-05-11T00:00:00.000"));
    expect(addRecipient([], "a@example.com", "read", "2026-05-10", members, Date.now())).toEqual({ ok: false, refusal: "accessExpiry.invalid" });
  });
});

// --- The creation protocol ---

const draft = (more: Partial<ShareCreateDraft> = {}): ShareCreateDraft => ({
  accountId: "u1", orgId: "org-1", repositoryId: "repo-1", name: "Docs", slug: "docs", sourceAuthorityEvidenceId: "at-1",
  sourceReviewReceiptId: "rc-1", providerRepositoryId: "101", instanceOrigin: "https://github.com", sourceBranch: "refs/heads/main",
  observedSourceOid: "c1", reviewedTreeOid: "t1", reviewManifestDigest: "md", rules: [{ path: "docs", kind: "include", isDir: true }],
  reviewedFindingsDigest: "fd", acknowledgedFindingDigests: [], recipients: [{ email: "ann@example.com", role: "read", expiresAt: null }],
  mode: "read-only", rootPath: null, transportConsentId: "tc-1", ciConsentId: null, ...more,
});
const envelope = (code: string) => ({ code, summary: `${code} summary`, whatHappened: "", whatRemainsSafe: "", recommendedAction: "" });
const created = (shareId: string | null): ShareOperation => ({ id: "op-1", orgId: "org-1", shareId, kind: "create", state: "pending",
  createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" });

function creationWorld() {
  const storage = memoryStorage();
  const submissions = createShareSubmissions({ storage });
  const tracker = createShareOperationTracker({ storage: memoryStorage() });
  const sent: { preview: ShareCreateRequest[]; create: ShareCreateRequest[] } = { preview: [], create: [] };
  const answers: { create: (() => Promise<ShareOperation>)[] } = { create: [] };
  let previews = 0;
  const client = {
    previewShareCreation: (request: ShareCreateRequest) => {
      sent.preview.push(structuredClone(request));
      previews += 1;
      return Promise.resolve({ id: `pv-${previews}`, expiresAt: "2099-01-01T00:00:00Z" } as ShareMutationPreview);
    },
    createShare: (request: ShareCreateRequest) => {
      sent.create.push(structuredClone(request));
      const next = answers.create.shift();
      return next ? next() : Promise.reject(new Error("nothing scripted"));
    },
  };
  const hooks: CreationHooks & { calls: string[] } = {
    calls: [],
    reviewAgain() { this.calls.push("reviewAgain"); },
    startAuthority() { this.calls.push("startAuthority"); },
    markMoved() { this.calls.push("markMoved"); },
    onSourceMoved() { this.calls.push("onSourceMoved"); },
    openSignIn() { this.calls.push("openSignIn"); },
    signedInAccount: () => "u1",
    completed(shareId) { this.calls.push(`completed ${shareId}`); },
    closeWizard() { this.calls.push("closeWizard"); },
  };
  let ids = 0;
  const flow = new ShareCreationFlow(client, { accountId: "u1", orgId: "org-1", repositoryId: "repo-1" }, submissions, tracker, hooks,
    translate, () => `req-${++ids}`);
  const key = submissionKey("u1", "org-1", "repo-1");
  return { flow, submissions, tracker, sent, answers, hooks, storage, key };
}
const inputs = (more: Partial<ShareCreateDraft> = {}) => ({ draft: draft(more), ready: true, authorityExpiresAt: "2099-01-01T00:00:00Z",
  receipt: { id: "rc-1", expiresAt: "2099-01-01T00:00:00Z" } });

describe("the creation protocol", () => {
  it("prepares by itself once ready, with a new request id whenever another value changes", async () => {
    const { flow, sent } = creationWorld();
    flow.setInputs({ ...inputs(), ready: false });
    await flush();
    expect(sent.preview).toHaveLength(0);
    flow.setInputs(inputs());
    await flush();
    expect(flow.current()).toMatchObject({ state: "ready" });
    expect(sent.preview[0].requestId).toBe("req-1");
    flow.setInputs(inputs());
    expect(flow.store.getState().request?.requestId).toBe("req-1");
    flow.setInputs(inputs({ name: "Other" }));
    expect(flow.store.getState().request?.requestId).toBe("req-2");
  });

  it("a reused receipt for another request asks for a new review instead of preparing", async () => {
    const { flow, sent, hooks } = creationWorld();
    flow.setInputs(inputs());
    await flush();
    flow.setInputs(inputs({ name: "Changed" }));
    await flush();
    expect(sent.preview).toHaveLength(1);
    expect(hooks.calls).toEqual(["reviewAgain"]);
  });

  it("a 5xx leaves the outcome unknown; Check again resends the identical request while no new preparation may start", async () => {
    const { flow, sent, answers, submissions, key, hooks } = creationWorld();
    flow.setInputs(inputs());
    await flush();
    answers.create.push(() => Promise.reject(envelope("VNT-CLOUD-0503")), () => Promise.reject(envelope("VNT-CLOUD-0502")));
    await flow.create();
    expect(sent.create).toHaveLength(2);
    expect(flow.store.getState().submit).toEqual({ kind: "unknown",
      message: "VNT-CLOUD-0503: VNT-CLOUD-0503 summary The outcome could not be checked. Reconnect, then check again to recover the original request." });
    expect(submissions.getState().requests[key]).toEqual(sent.create[0]);
    expect(sent.create[0]).toMatchObject({ requestId: "req-1", mutationPreviewId: "pv-1" });

    // Another request is not prepared while this one is stored.
    flow.setInputs(inputs({ name: "Another", sourceReviewReceiptId: "rc-2" }));
    await flush();
    expect(sent.preview).toHaveLength(1);

    answers.create.push(() => Promise.resolve(created("sh-new")));
    await flow.reconcile();
    expect(JSON.stringify(sent.create[2])).toBe(JSON.stringify(sent.create[0]));
    expect(submissions.getState().requests[key]).toBeUndefined();
    expect(hooks.calls).toEqual(["completed sh-new"]);
  });

  it("a lost answer, one without any envelope, keeps the submission just as a 5xx does", async () => {
    const { flow, answers, submissions, key } = creationWorld();
    flow.setInputs(inputs());
    await flush();
    answers.create.push(() => Promise.reject(new SyntaxError("Unexpected end of JSON input")),
      () => Promise.reject(new SyntaxError("Unexpected end of JSON input")));
    await flow.create();
    expect(flow.store.getState().submit.kind).toBe("unknown");
    expect(submissions.getState().requests[key]).toBeDefined();
    expect(isUnknownOutcome("invalid args `request` for command `share_create`: x")).toBe(false);
    expect(isUnknownOutcome({ code: "VNT-OPERATION-0002", summary: "The request was invalid.",
      whatHappened: "invalid args `request` for command `share_create`: x" })).toBe(false);
  });

  it("a definitive refusal of the resend settles the submission and shows the error", async () => {
    const { flow, answers, submissions, key } = creationWorld();
    flow.setInputs(inputs());
    await flush();
    answers.create.push(() => Promise.reject(envelope("VNT-CLOUD-0503")), () => Promise.reject(envelope("VNT-CLOUD-0503")));
    await flow.create();
    answers.create.push(() => Promise.reject(envelope("VNT-SHARE-0409")));
    await flow.reconcile();
    expect(submissions.getState().requests[key]).toBeUndefined();
    expect(flow.store.getState().submit).toEqual({ kind: "failed", message: "VNT-SHARE-0409: VNT-SHARE-0409 summary" });
  });

  it("a moved source settles, marks the review moved and returns to the first step", async () => {
    const { flow, answers, submissions, key, hooks } = creationWorld();
    flow.setInputs(inputs());
    await flush();
    answers.create.push(() => Promise.reject(envelope("VNT-SHARE-SOURCE-CHANGED")));
    await flow.create();
    expect(submissions.getState().requests[key]).toBeUndefined();
    expect(hooks.calls).toEqual(["markMoved", "onSourceMoved"]);
    expect(flow.store.getState()).toMatchObject({ prepared: null, submit: { kind: "idle" } });
  });

  it("sends nothing when the request cannot be stored for recovery", async () => {
    const world = creationWorld();
    world.flow.setInputs(inputs());
    await flush();
    world.storage.setItem = () => { throw new Error("full"); };
    await world.flow.create();
    expect(world.sent.create).toHaveLength(0);
    expect(world.flow.store.getState().submit).toEqual({ kind: "failed",
      message: "The sharing request could not be saved for recovery. Free local storage and try again." });
  });
});

describe("the submission store", () => {
  const request = (more: Partial<ShareCreateRequest> = {}): ShareCreateRequest => ({ ...draft(), requestId: "r-1", mutationPreviewId: "pv-1", ...more });

  it("keeps one request per repository, returns the same one again, and refuses another", () => {
    const storage = memoryStorage();
    const store = createShareSubmissions({ storage });
    const kept = store.getState().remember(request());
    expect(Object.keys(kept)).toEqual(["accountId", "orgId", "repositoryId", "requestId", "name", "slug", "sourceAuthorityEvidenceId",
      "sourceReviewReceiptId", "mutationPreviewId", "providerRepositoryId", "instanceOrigin", "sourceBranch", "observedSourceOid",
      "reviewedTreeOid", "reviewManifestDigest", "rules", "reviewedFindingsDigest", "acknowledgedFindingDigests", "recipients", "mode",
      "rootPath", "transportConsentId", "ciConsentId"]);
    expect(store.getState().remember(request())).toEqual(kept);
    expect(() => store.getState().remember(request({ requestId: "r-2" }))).toThrow(UNRESOLVED);
    expect(JSON.parse(storage.getItem(SHARE_SUBMISSIONS_KEY) ?? "{}").state.requests[submissionKey("u1", "org-1", "repo-1")]).toEqual(kept);
    store.getState().settle(submissionKey("u1", "org-1", "repo-1"), "r-other");
    expect(Object.keys(store.getState().requests)).toHaveLength(1);
    store.getState().settle(submissionKey("u1", "org-1", "repo-1"), "r-1");
    expect(store.getState().requests).toEqual({});
  });

  it("refuses when local storage did not keep it", () => {
    const storage = memoryStorage();
    storage.setItem = () => undefined;
    expect(() => createShareSubmissions({ storage }).getState().remember(request())).toThrow(NOT_PERSISTED);
  });
});
