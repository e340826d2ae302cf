import { describe, expect, it, vi } from "vitest";
import type { ShareAuditPage, ShareContribution, ShareFinding, ShareMutationPreview, ShareOperation } from "../../bridge/records";
import { translate } from "../../text";
import {
  acknowledgeConfirmation, appendAuditPage, autoSyncLine, behindCount, canLoadOlder, contributionModel, currentFindingCount,
  findingActions, findingGroups, findingsOpenAtStart, firstAuditPage, retryDeliveryConfirmation, syncTone, type ActivityClient,
} from "./activity";

const contribution = (more: Partial<ShareContribution>): ShareContribution => ({
  grantId: "g-1", branch: "refs/heads/main", state: "pr-open", reasonCode: null, updatedAt: "2026-03-01T12:00:00Z", providerPrUrl: null, ...more });
const finding = (id: string, more: Partial<ShareFinding> = {}): ShareFinding => ({
  id, category: "high-entropy", state: "open", disposition: "advisory", acknowledgeable: true, path: `src/${id}.txt`,
  observedAt: "2026-03-01T12:00:00Z", subjectDigest: `digest-${id}`, ...more });
const preview: ShareMutationPreview = {
  id: "pv-1", orgId: "org-1", shareId: "sh-1", action: "finding-acknowledge", risk: "caution", requestDigest: "rd", impactDigest: "id",
  expectedSourceOid: null, expectedRulesGeneration: null, expectedPolicyGeneration: null, expectedAuthorizationGeneration: null,
  expectedBackendGeneration: null, expectedSourceAuthorityGeneration: null, subjectDigest: null, issuedAt: "2026-03-01T12:00:00Z",
  expiresAt: "2026-03-01T12:10:00Z" };
const operation = { id: "op-1", orgId: "org-1", shareId: "sh-1", kind: "finding-acknowledge", state: "pending", createdAt: "", updatedAt: "" } as ShareOperation;

function recordingClient() {
  const sent: [string, unknown][] = [];
  const call = (name: string, answer: unknown) => vi.fn(async (_org: string, _share: string, request: unknown) => { sent.push([name, request]); return answer; });
  const client = {
    previewShareSync: call("previewSync", preview), shareSyncNow: call("sync", operation),
    previewShareDeliveryRetry: call("previewRetry", preview), shareRetryDelivery: call("retry", operation),
    previewShareFindingAcknowledgement: call("previewAcknowledge", preview), acknowledgeShareFinding: call("acknowledge", operation),
  } as unknown as ActivityClient;
  return { client, sent };
}

describe("the sync section", () => {
  it.each([
    ["idle, published", { state: "idle", lastSyncedAt: "2026-03-01T12:00:00Z" }, "ok"],
    ["idle, never published", { state: "idle", lastSyncedAt: null }, "warn"],
    ["syncing", { state: "syncing", lastSyncedAt: null }, "warn"],
    ["behind", { state: "behind", lastSyncedAt: "2026-03-01T12:00:00Z" }, "warn"],
    ["error", { state: "error", lastSyncedAt: "2026-03-01T12:00:00Z" }, "bad"],
    ["quarantined", { state: "quarantined", lastSyncedAt: null }, "bad"],
    ["a state this version does not know", { state: "reticulating", lastSyncedAt: "2026-03-01T12:00:00Z" }, "ok"],
  ])("tones the dot: %s", (_name, sync, tone) => {
    expect(syncTone(sync)).toBe(tone);
  });

  it.each([[0, null], [null, null], [undefined, null], [3, 3]])("shows the behind badge only above 0 (behindBy %s)", (behindBy, count) => {
    expect(behindCount({ behindBy })).toBe(count);
  });

  const relative = () => "5m ago";
  const base = { status: "active", sourceBranch: "refs/heads/main" };
  it.each([
    ["a lost connection", { pausedReason: "source-connection-lost" }, "paused", /^The GitHub connection this share reads its source through/],
    ["the owner's lost access", { pausedReason: "source-owner-lost-access" }, "paused", /^The person this share reads its source through/],
    ["a refused branch", { pausedReason: "source-resolution-refused" }, "paused", /^GitHub refused to show main\./],
    ["another reason", { pausedReason: "quota-reached" }, "paused", /^An update could not be started \(quota-reached\)\./],
    ["checked", { lastSyncedAt: "2026-03-01T12:00:00Z", lastCheckedAt: "2026-03-01T12:00:00Z" }, "note",
      /^Updates automatically when main changes\. Last checked 5m ago\.$/],
    ["never checked", { lastSyncedAt: "2026-03-01T12:00:00Z" }, "note", /^Updates automatically when main changes\.$/],
  ])("says why updates stopped or when the source was checked: %s", (_name, sync, kind, text) => {
    const line = autoSyncLine({ ...base, sync: { state: "idle", detail: null, lastSyncedAt: null, ...sync } }, translate, relative);
    expect(line?.kind).toBe(kind);
    expect(line?.text).toMatch(text);
  });

  it("says nothing of automatic updates for a share that never published or is not active", () => {
    const sync = { state: "idle", detail: null, lastSyncedAt: null };
    expect(autoSyncLine({ ...base, sync }, translate, relative)).toBeNull();
    expect(autoSyncLine({ ...base, status: "paused", sync: { ...sync, lastSyncedAt: "2026-03-01T12:00:00Z" } }, translate, relative)).toBeNull();
  });
});

describe("contributions", () => {
  const active = ["main", "docs"];
  it.each([
    ["an open pull request", { state: "pr-open", providerPrUrl: "https://github.com/o/r/pull/4" }, "Ready for your review", "neutral", false, null],
    ["a failed delivery on a served branch", { state: "integration-failed", reasonCode: "VNT-SHARE-INTEGRATION-CONFLICT" }, "Needs attention",
      "danger", true, "VNT-SHARE-INTEGRATION-CONFLICT"],
    ["a failed delivery on a branch no longer served", { state: "integration-failed", branch: "refs/heads/gone", reasonCode: "x" },
      "Needs attention", "danger", false, "x"],
    ["the pushed-to-source code", { state: "integration-failed", reasonCode: "VNT-SHARE-INTEGRATION-PUSHED-TO-SOURCE" },
      "Pushed to the source branch", "accent", false, null],
    ["a state this version does not know", { state: "queued" }, "Preparing contribution", "neutral", false, null],
  ])("%s", (_name, more, label, tone, retried, code) => {
    const model = contributionModel(contribution(more), active, false, translate);
    expect([model.label, model.tone, model.retry !== null, model.technicalCode]).toEqual([label, tone, retried, code]);
  });

  it("keeps the retry of a read-only tab, disabled, and names the branch in its confirmation", async () => {
    expect(contributionModel(contribution({ state: "integration-failed", branch: "refs/heads/docs" }), active, true, translate).retry)
      .toEqual({ disabled: true });
    const { client, sent } = recordingClient();
    const request = retryDeliveryConfirmation(client, "org-1", "sh-1", "refs/heads/docs", translate);
    expect([request.title, request.summary]).toEqual(["Retry delivery to docs", "Vantorel delivers the last accepted push to docs again."]);
    const prepared = await request.controller.prepare("rq-1");
    await request.controller.confirm(prepared);
    expect(sent).toEqual([["previewRetry", { requestId: "rq-1", branch: "refs/heads/docs" }],
      ["retry", { requestId: "rq-1", branch: "refs/heads/docs", mutationPreviewId: "pv-1" }]]);
  });
});

describe("findings", () => {
  it("group by category in order of first appearance, open where a blocking finding is open", () => {
    const findings = [finding("a"), finding("b", { category: "known-secret", disposition: "blocking" }), finding("c"),
      finding("d", { category: "unscannable", disposition: "blocking", state: "resolved" })];
    expect(findingGroups(findings).map((g) => [g.category, g.findings.map((f) => f.id), g.open]))
      .toEqual([["high-entropy", ["a", "c"], false], ["known-secret", ["b"], true], ["unscannable", ["d"], false]]);
    expect(findingsOpenAtStart(findings)).toBe(true);
    expect(findingsOpenAtStart([findings[0], findings[3]])).toBe(false);
    expect(currentFindingCount([...findings, finding("e", { state: "acknowledged" }), finding("f", { state: "superseded" })])).toBe(4);
  });

  it.each([
    ["an open advisory", {}, false, { exclude: { disabled: false }, acknowledge: { disabled: false } }],
    ["in a read-only tab", {}, true, { exclude: { disabled: true }, acknowledge: { disabled: true } }],
    ["without a path", { path: null }, false, { exclude: { disabled: true }, acknowledge: { disabled: false } }],
    ["blocking", { disposition: "blocking" }, false, { exclude: { disabled: false }, acknowledge: null }],
    ["not acknowledgeable", { acknowledgeable: false }, false, { exclude: { disabled: false }, acknowledge: null }],
    ["already acknowledged", { state: "acknowledged" }, false, { exclude: { disabled: false }, acknowledge: null }],
  ])("offer what they allow: %s", (_name, more, readOnly, actions) => {
    expect(findingActions(finding("a", more), readOnly)).toEqual(actions);
  });

  it("acknowledge the exact finding, naming a path no longer retained", async () => {
    const { client, sent } = recordingClient();
    const request = acknowledgeConfirmation(client, "org-1", "sh-1", finding("a", { path: null, category: "known-secret" }), translate);
    expect(request.summary).toBe("Path no longer retained, reported as Suspected credential.");
    const prepared = await request.controller.prepare("rq-2");
    await request.controller.confirm(prepared);
    const intent = { requestId: "rq-2", findingId: "a", expectedSubjectDigest: "digest-a", riskPreviewDigest: "digest-a" };
    expect(sent).toEqual([["previewAcknowledge", intent], ["acknowledge", { ...intent, mutationPreviewId: "pv-1" }]]);
  });
});

describe("the audit", () => {
  const page = (ids: string[], nextCursor: string | null): ShareAuditPage => ({
    entries: ids.map((id) => ({ id, createdAt: "2026-03-01T12:00:00Z", operationType: "share.sync", result: "ok", userId: null })), nextCursor });

  it("appends each older page below those read, until a page answers no cursor", () => {
    let state = firstAuditPage(page(["a1", "a2"], "c2"));
    expect(canLoadOlder(state)).toBe(true);
    state = appendAuditPage(state, page(["b1"], "c3"));
    expect(canLoadOlder(state)).toBe(true);
    state = appendAuditPage(state, page(["c1", "c2"], null));
    expect(state.status === "ready" && state.entries.map((e) => e.id)).toEqual(["a1", "a2", "b1", "c1", "c2"]);
    expect(canLoadOlder(state)).toBe(false);
  });

  it("offers no older records on a first page without a cursor, nor while loading or failed", () => {
    expect(canLoadOlder(firstAuditPage(page([], null)))).toBe(false);
    expect(canLoadOlder({ status: "loading" })).toBe(false);
    expect(canLoadOlder({ status: "failed", message: "x" })).toBe(false);
  });
});
