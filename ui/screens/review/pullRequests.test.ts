import { describe, expect, it, vi } from "vitest";
import { policyItems } from "../../bridge/policies";
import type { Policy, PrComment, PullRequest } from "../../bridge/records";
import { translate } from "../../text";
import {
  checksSummary, commentBody, commentPlace, decisionBadge, durationText, filterCounts, inFilter, listBody, mergeBadge, mergeableBadge, mergeCards,
  notReadyToMerge, readDetail, readNotices, reviewStateKey, stateLabelKey, statisticsText, worstCheckState,
} from "./pullRequests";

const pr = (over: Partial<PullRequest> = {}): PullRequest => ({
  id: "gh-pr-1", number: 1, title: "Change", state: "open", isDraft: false, baseRef: "main", headRef: "topic", commitsCount: 4,
  additions: 10, deletions: 2, changedFiles: 3, checks: [], reviewers: [], mergeable: "mergeable", reviewDecision: "none", ...over,
});
const checks = (...states: string[]) => states.map((state, i) => ({ id: `c${i}`, name: `check ${i}`, state }));

describe("the list", () => {
  it("counts an open draft under Drafts and labels it Draft", () => {
    const prs = [pr({ number: 1 }), pr({ number: 2, isDraft: true }), pr({ number: 3, state: "draft" }), pr({ number: 4, state: "merged" }),
      pr({ number: 5, state: "closed" }), pr({ number: 6, state: "unknown" })];
    expect(filterCounts(prs)).toEqual({ open: 1, draft: 2, merged: 1, closed: 1 });
    expect(inFilter(prs, "open").map((p) => p.number)).toEqual([1]);
    expect(inFilter(prs, "draft").map((p) => p.number)).toEqual([2, 3]);
    expect(translate(stateLabelKey(prs[1]))).toBe("Draft");
    expect(translate(stateLabelKey(prs[3]))).toBe("Merged");
  });

  it.each([
    ["no checks", [], null, null],
    ["success, pending and failure", ["success", "pending", "failure"], "failure", { passing: 1, total: 3, dot: "danger", failing: true }],
    ["pending beats success", ["success", "pending"], "pending", { passing: 1, total: 2, dot: "warning", failing: false }],
    ["cancelled beats pending", ["pending", "cancelled"], "cancelled", { passing: 0, total: 2, dot: "muted", failing: false }],
    ["skipped and success", ["skipped", "success"], "skipped", { passing: 1, total: 2, dot: "success", failing: false }],
  ])("checks: %s", (_name, states, worst, summary) => {
    expect(worstCheckState(checks(...states))).toBe(worst);
    expect(checksSummary(checks(...states))).toEqual(summary);
  });

  it("says the checks summary as text", () => {
    expect(translate("review.checksPassing", { passing: 1, total: 3 })).toBe("1/3 checks passing");
  });

  it.each([
    [125, "2m 5s"], [45, "45s"], [60, "1m 0s"], [0, "0s"], [undefined, "n/a"], [null, "n/a"],
  ])("a duration of %s is %s", (seconds, text) => {
    expect(durationText(seconds, translate)).toBe(text);
  });

  it.each([
    ["mergeable", "success", "Ready to merge"], ["conflicting", "danger", "Has conflicts"], ["blocked", "danger", "Blocked by policy"],
    ["checking", "warning", "Checking…"], ["unknown", "neutral", "Unknown"], ["anything", "neutral", "Unknown"], [undefined, "neutral", "Unknown"],
  ])("the mergeable badge of %s", (value, tone, text) => {
    const badge = mergeableBadge(value);
    expect([badge.tone, translate(badge.key)]).toEqual([tone, text]);
  });

  it.each([
    ["approved", "success", "Approved", "Approved"], ["changes-requested", "danger", "Changes requested", "Changes requested"],
    ["review-required", "warning", "Review required", "Review pending"], ["none", "neutral", "No reviews yet", "Review submitted"],
    ["commented", "neutral", "No reviews yet", "Review submitted"],
  ])("the review badges of %s", (value, tone, decision, reviewState) => {
    const badge = decisionBadge(value);
    expect([badge.tone, translate(badge.key), translate(reviewStateKey(value))]).toEqual([tone, decision, reviewState]);
  });

  const now = Date.parse("2027-03-10T12:00:00Z");
  it.each([
    ["a live read", { status: "ready", freshness: "live", partial: false, warnings: [] }, []],
    ["cached two hours ago", { status: "ready", freshness: "cached", cachedAt: "2027-03-10T10:00:00Z" },
      ["Showing provider data cached 2h ago. Local Git remains available."]],
    ["cached without a time", { status: "ready", freshness: "cached", cachedAt: null },
      ["Showing the most recent cached provider snapshot. Local Git remains available."]],
    ["partial with a warning", { status: "ready", partial: true, warnings: [{ summary: "Only 60 were loaded.", recommendedAction: "Open the provider." }] },
      ["Provider summaries are loaded. Detailed diff statistics and older review history remain on the provider.", "Only 60 were loaded. Open the provider."]],
    ["not ready", { status: "offline", detail: "down" }, []],
  ] as const)("the notices of %s", (_name, read, notices) => {
    expect(readNotices(read as never, translate, now)).toEqual(notices);
  });

  it.each([
    ["loading", { status: "loading" }, "loading", null],
    ["never read", undefined, "loading", null],
    ["unlinked", { status: "unlinked" }, "message", "Link this repository to its provider"],
    ["disconnected without a detail", { status: "disconnected" }, "message", "Reconnect the provider account"],
    ["offline", { status: "offline", detail: "VNT-PROVIDER-0001: unreachable" }, "message", "Provider is currently unreachable"],
    ["permission", { status: "permission-required", detail: "scope" }, "message", "Provider permission is required"],
    ["error", { status: "error", detail: "x" }, "message", "Provider reviews could not be loaded"],
    ["ready, none in the filter", { status: "ready" }, "empty", null],
  ] as const)("the body of %s", (_name, read, kind, title) => {
    const body = listBody(read as never, [pr({ state: "merged" })], "open", translate);
    expect(body.kind).toBe(kind);
    if (body.kind === "message") expect(translate(body.titleKey)).toBe(title);
  });

  it("offers the fix with the failure's own words, else the fixed text", () => {
    expect(listBody({ status: "disconnected" }, [], "open", translate)).toEqual({ kind: "message", titleKey: "review.providerDisconnectedTitle",
      body: "The saved provider grant has expired or was revoked. Reconnect it in Provider settings; local Git remains available.", action: "settings" });
    expect(listBody({ status: "disconnected", detail: "The token was revoked." }, [], "open", translate)).toMatchObject({ body: "The token was revoked." });
    expect(listBody({ status: "unlinked" }, [], "open", translate)).toMatchObject({ action: "link" });
  });
});

const blocking = (over: Partial<Policy> = {}): Policy => ({ id: "p1", name: "Sign commits", description: "Commits should be signed.",
  effect: "blocking", satisfied: false, source: "local", ...over });

describe("the detail", () => {
  it("replaces the statistics, reviewers and files with the provider-detail text when details are partial", () => {
    expect(statisticsText(pr(), translate)).toBe("4 commits · +10 −2 · 3 files");
    expect(statisticsText(pr({ detailsPartial: true }), translate)).toBe("Detailed reviewer and file statistics are available on the provider.");
    expect(mergeCards(pr({ detailsPartial: true }), [blocking()])).toEqual([{ kind: "policy", policy: blocking(), unsignedCommits: null }]);
  });

  it("lists the merge cards in order", () => {
    const cards = mergeCards(pr({ mergeable: "conflicting", checks: checks("failure", "success", "failure") as never,
      reviewers: [{ person: { name: "ann", email: "" }, state: "changes-requested" }, { person: { name: "bob", email: "" }, state: "approved" },
        { person: { name: "cy", email: "" }, state: "changes-requested" }] }), [blocking(), blocking({ id: "p2", name: "Review", effect: "warning" }),
      blocking({ id: "p3", name: "Linear", satisfied: true })]);
    expect(cards).toEqual([
      { kind: "policy", policy: blocking(), unsignedCommits: 4 },
      { kind: "conflict", base: "main" },
      { kind: "changes-requested", names: ["ann", "cy"] },
      { kind: "failing-checks", count: 2 },
    ]);
    expect(translate("review.unsignedCommits", { count: 4 })).toBe("4 commit(s) on this pull request are not signed.");
    expect(translate("review.changesRequestedAdvice", { names: "ann, cy" }))
      .toBe("ann, cy: Address the open review threads in the conversation, then push an update.");
  });

  it.each([
    ["blocked", pr({ mergeable: "blocked" }), [], true],
    ["conflicting", pr({ mergeable: "conflicting" }), [], true],
    ["a blocking policy", pr(), [blocking({ name: "Linear history" })], true],
    ["a satisfied blocking policy", pr(), [blocking({ satisfied: true })], false],
    ["mergeable", pr(), [blocking({ effect: "warning" })], false],
    ["a failing check", pr({ checks: checks("failure", "success") as never }), [], true],
    ["changes requested", pr({ reviewers: [{ person: { name: "ann", email: "" }, state: "changes-requested" }] }), [], true],
  ])("not ready to merge: %s", (_name, request, policies, notReady) => {
    expect(notReadyToMerge(request, policies)).toBe(notReady);
  });

  // The row says "Ready to merge" only when the detail would: the provider's "mergeable" with a
  // red check and an unmet blocking policy is not ready.
  it.each<[string, Partial<PullRequest>, Policy[] | null, string]>([
    ["mergeable and nothing holding it", { mergeable: "mergeable" }, [], "review.mergeable"],
    ["a red check and a blocking policy", { mergeable: "mergeable", checks: checks("failure") as never }, [blocking()], "review.notReadyToMerge"],
    ["policies not read", { mergeable: "mergeable" }, null, "common.unknown"],
    ["the provider's conflict", { mergeable: "conflicting" }, [], "review.conflicting"],
  ])("the row's merge badge: %s", (_name, fields, policies, key) => {
    expect(mergeBadge(pr(fields), policies).key).toBe(key);
  });

  const comment = (over: Partial<PrComment>): PrComment => ({ id: "c", author: { name: "ann", email: "" }, createdAt: "2027-01-01T00:00:00Z", body: "", ...over });
  it.each([
    [comment({ path: "a.txt", line: 3 }), "a.txt:3"],
    [comment({ path: "a.txt" }), "a.txt"],
    [comment({}), null],
  ])("the place of a comment", (c, place) => expect(commentPlace(c)).toBe(place));

  it("shows an empty review's state in place of its body", () => {
    expect(commentBody(comment({ kind: "review", reviewState: "changes-requested" }), translate)).toBe("Changes requested");
    expect(commentBody(comment({ kind: "review", reviewState: "approved", body: "LGTM" }), translate)).toBe("LGTM");
  });

  it("reads comments and policies in parallel and drops what lands after the detail closed", async () => {
    let answerComments: (page: { comments: PrComment[]; partial: boolean; warnings: [] }) => void = () => undefined;
    const client = {
      listPrComments: vi.fn(() => new Promise<{ comments: PrComment[]; partial: boolean; warnings: [] }>((resolve) => { answerComments = resolve; })),
      listPolicies: vi.fn(async () => { throw new Error("VNT-STORE-0001: cannot load policies"); }),
    };
    let live = true;
    const update = vi.fn();
    const done = readDetail(client, "r1", 7, () => live, update);
    expect(client.listPrComments).toHaveBeenCalledWith("r1", 7);
    expect(client.listPolicies).toHaveBeenCalled();
    await Promise.resolve();
    await Promise.resolve();
    expect(update).toHaveBeenCalledWith({ policies: [], readFailed: true });
    live = false;
    answerComments({ comments: [comment({})], partial: true, warnings: [] });
    await done;
    expect(update).toHaveBeenCalledTimes(1);
  });
});

describe("the policies of \"policy_list\"", () => {
  const catalogue = [
    { id: "protected-branches", defaultEffect: "blocking", description: "Protected branches reject force pushes, deletion, and hard resets.", evaluated: true, coverNote: "" },
    { id: "require-commit-signing", defaultEffect: "warning", description: "Commits should be signed.", evaluated: true, coverNote: "" },
    { id: "branch-naming-convention", defaultEffect: "warning", description: "Branch names follow the convention.", evaluated: true, coverNote: "" },
  ];
  const stored = (id: string, rules: unknown[]) => ({ id, name: `Policy ${id}`, scope: "repository", locked: false, source: "local", document: { rules } });

  it.each([
    ["a stored policy with a blocking rule", [stored("a", [{ id: "require-commit-signing", effect: "blocking" }, "branch-naming-convention"])],
      [{ id: "a", name: "Policy a", source: "local", effect: "blocking", satisfied: false,
        description: "Commits should be signed. Branch names follow the convention." }]],
    ["one with only warnings", [stored("b", ["require-commit-signing", { id: "branch-naming-convention", effect: "loud" }])],
      [{ id: "b", name: "Policy b", source: "local", effect: "warning", satisfied: false,
        description: "Commits should be signed. Branch names follow the convention." }]],
    ["a catalogue rule named by id only", [stored("c", ["protected-branches", "no-such-rule"])],
      [{ id: "c", name: "Policy c", source: "local", effect: "blocking", satisfied: false,
        description: "Protected branches reject force pushes, deletion, and hard resets." }]],
    ["a document without rules", [{ ...stored("d", []), document: "not an object" }],
      [{ id: "d", name: "Policy d", source: "local", effect: "none", satisfied: false, description: "" }]],
    ["an empty answer", [], []],
  ])("%s", (_name, policies, expected) => {
    expect(policyItems({ catalogue, stored: policies })).toEqual(expected);
  });

  it("keeps a list answer and reads nothing from others", () => {
    const list = [blocking()];
    expect(policyItems(list)).toBe(list);
    expect(policyItems(null)).toEqual([]);
    expect(policyItems({})).toEqual([]);
  });
});
