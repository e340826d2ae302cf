// The branches of a share as the Branches tab and the branch-add dialog read them: each
// branch's serving state, why no branch can be added now, which names a share can serve, the
// candidates of the link's remote, the removal (withdrawn or rebuilt) with its texts, and the
// addition's blockers, readiness, request and confirmation.
import type { Reference, ShareBranch, ShareDetail, ShareManifestPreview, ShareOperation, ShareSourceReviewReceipt,
  ShareSourceReviewSnapshot } from "../../bridge/records";
import type { Translate } from "../../text";
import type { Blocker } from "./manifest";
import { branchCandidates } from "./wizardDraft";

export type BranchServingState = "serving" | "adding" | "reinstalling" | "removing";

// A branch that served before and is being installed again after a rebuild has an activation
// time but is not active.
export function branchServingState(branch: Pick<ShareBranch, "state" | "activatedAt">): BranchServingState {
  if (branch.state === "active") return "serving";
  if (branch.state === "removing") return "removing";
  return branch.activatedAt ? "reinstalling" : "adding";
}

export const SERVING_BADGES: Readonly<Record<BranchServingState, { key: string; tone: "success" | "info" | "warning" }>> = {
  serving: { key: "share.branches.stateServing", tone: "success" },
  adding: { key: "share.branches.stateAdding", tone: "info" },
  reinstalling: { key: "share.branches.stateReinstalling", tone: "info" },
  removing: { key: "share.branches.stateRemoving", tone: "warning" },
};

export type AddBlockedReason = "not-serving" | "scope-updating";
export const ADD_BLOCKED_TEXTS: Readonly<Record<AddBlockedReason, string>> = {
  "not-serving": "share.branches.addBlockedNotServing",
  "scope-updating": "share.branches.addBlockedScope",
};

export function addBlockedReason(share: Pick<ShareDetail, "status" | "latestRulesGeneration" | "activeRulesGeneration">): AddBlockedReason | null {
  if (share.status !== "active" && share.status !== "paused") return "not-serving";
  if (share.latestRulesGeneration !== share.activeRulesGeneration) return "scope-updating";
  return null;
}

const COMPONENT = /^[A-Za-z0-9](?:[A-Za-z0-9._-]{0,46}[A-Za-z0-9])?$/;
const OBJECT_ID = /^(?:[0-9a-fA-F]{40}|[0-9a-fA-F]{64})$/;

// A name the sharing service can serve under the same name: no object id, no "head", nothing
// under "vantorel/" (the service's own branches), short plain components.
export function isShareableBranchName(name: string): boolean {
  if (name === "" || name.length > 128 || name.includes("..")) return false;
  if (name.toLowerCase() === "head" || OBJECT_ID.test(name)) return false;
  const parts = name.split("/");
  if (parts.length > 16 || parts[0].toLowerCase() === "vantorel") return false;
  return parts.every((part) => COMPONENT.test(part) && !part.toLowerCase().endsWith(".lock"));
}

export const HEADS = "refs/heads/";
export const withoutHeads = (ref: string) => (ref.startsWith(HEADS) ? ref.slice(HEADS.length) : ref);

export interface BranchCandidate { name: string; shareable: boolean }

// The remote's branches not shared yet (by source reference, or by name in any case).
export function branchAddCandidates(refs: readonly Reference[], remote: string, shared: readonly Pick<ShareBranch, "name" | "sourceBranch">[]): BranchCandidate[] {
  const sources = new Set(shared.map((b) => b.sourceBranch));
  const names = new Set(shared.map((b) => b.name.toLowerCase()));
  return branchCandidates(refs, remote)
    .filter((name) => !sources.has(HEADS + name) && !names.has(name.toLowerCase()))
    .map((name) => ({ name, shareable: isShareableBranchName(name) }));
}

// --- Removal ---

export type BranchRemoval = "withdraw" | "rebuild";
// A branch that never reached recipients is withdrawn; any other costs a rebuild.
export const branchRemoval = (branch: Pick<ShareBranch, "state">): BranchRemoval => (branch.state === "adding" ? "withdraw" : "rebuild");

export const primaryBranchName = (share: Pick<ShareDetail, "branches" | "sourceBranch">) =>
  share.branches.find((b) => b.primary)?.name ?? withoutHeads(share.sourceBranch);

export function removalTexts(branch: Pick<ShareBranch, "name" | "state" | "activatedAt">, share: Pick<ShareDetail, "branches" | "sourceBranch">,
  t: Translate) {
  const name = branch.name;
  if (branchRemoval(branch) === "rebuild") {
    return {
      title: t("share.branches.removeTitle", { branch: name }),
      summary: t("share.branches.removeRebuildSummary", { branch: name }),
      consequences: [t("share.branches.removeRebuildPause", { primary: primaryBranchName(share) }), t("share.branches.removeRebuildReinstall"),
        t("share.detail.scopeNarrowGeneration"), t("share.detail.boundNoRecall")],
      confirmLabel: t("share.branches.removeConfirm"),
    };
  }
  const reinstalling = branchServingState(branch) === "reinstalling";
  return {
    title: t("share.branches.removeTitle", { branch: name }),
    summary: t(reinstalling ? "share.branches.removeReinstallSummary" : "share.branches.removeWithdrawSummary", { branch: name }),
    consequences: [t("share.branches.removeWithdrawEffect"), t("share.branches.removeWithdrawRace", { branch: name }), t("share.detail.boundNoRecall")],
    confirmLabel: t("share.branches.removeConfirm"),
  };
}

export const removalToast = (operation: Pick<ShareOperation, "state">, branch: string, t: Translate) =>
  t(operation.state === "succeeded" ? "share.branches.removeWithdrawn" : "share.branches.removeSubmitted", { branch });

// --- Addition ---

// The content blockers of the share's rules on the branch, less the measurement still running
// (the status line says that), and what the proof still lacks.
export function branchAddBlockers(content: readonly Blocker[], authorityEvidenceId: string | null, moved: boolean): Blocker[] {
  const blockers = content.filter((b) => b.code !== "preview-pending");
  if (!authorityEvidenceId) blockers.push({ code: "source-authority" });
  if (moved) blockers.push({ code: "source-moved" });
  return blockers;
}

export interface BranchAddProof {
  snapshot: ShareSourceReviewSnapshot | null;
  receipt: Pick<ShareSourceReviewReceipt, "id"> | null;
  authorityEvidenceId: string | null;
  authorityWaiting: boolean;
  resolving: boolean;
}

export interface BranchAddState {
  proof: BranchAddProof;
  branch: string | null;
  bodyProblem: boolean;
  manifest: ShareManifestPreview | null;
  measuring: boolean;
  blockers: readonly Blocker[];
}

export const branchAddReady = ({ proof, manifest, blockers }: BranchAddState) =>
  !!proof.snapshot && !!proof.receipt && !!manifest && !!proof.authorityEvidenceId && blockers.length === 0;

// The footer's status line: the first that applies.
export function branchAddStatus(state: BranchAddState): { key: string; branch?: string } | null {
  const { proof, branch } = state;
  if (state.bodyProblem) return null;
  if (!branch) return { key: "share.branches.addChooseBranch" };
  if (proof.authorityWaiting) return { key: "share.wizard.authorityWaiting" };
  if (proof.resolving) return { key: "share.wizard.reviewPinning" };
  if (state.measuring) return { key: "share.wizard.scopeCounting" };
  if (branchAddReady(state)) return { key: "share.branches.addReady", branch };
  if (state.blockers.length > 0) return { key: "share.branches.blockedHeading" };
  return null;
}

export interface ShareBranchAddRequest {
  requestId: string;
  sourceBranch: string;
  observedSourceOid: string;
  reviewedTreeOid: string;
  reviewManifestDigest: string;
  reviewedFindingsDigest: string;
  acknowledgedFindingDigests: string[];
  sourceReviewReceiptId: string;
  sourceAuthorityEvidenceId: string;
  snapshotMessage?: string;
}

export function branchAddRequest(requestId: string, snapshot: ShareSourceReviewSnapshot, receiptId: string, manifest: ShareManifestPreview,
  acknowledged: ReadonlySet<string>, authorityEvidenceId: string, snapshotMessage: string | null): ShareBranchAddRequest {
  return {
    requestId,
    sourceBranch: snapshot.sourceBranch,
    observedSourceOid: snapshot.sourceOid,
    reviewedTreeOid: snapshot.treeOid,
    reviewManifestDigest: manifest.canonicalDigest,
    reviewedFindingsDigest: manifest.findingsDigest,
    acknowledgedFindingDigests: [...acknowledged].sort(),
    sourceReviewReceiptId: receiptId,
    sourceAuthorityEvidenceId: authorityEvidenceId,
    ...(snapshotMessage !== null ? { snapshotMessage } : {}),
  };
}

export function addConfirmationTexts(branch: string, share: Pick<ShareDetail, "name" | "mode">, sourceOid: string, t: Translate) {
  return {
    title: t("share.branches.addConfirmTitle", { branch, share: share.name }),
    summary: t("share.branches.addConfirmSummary", { branch }),
    consequences: [
      t("share.branches.addConfirmScope", { branch }),
      t("share.branches.addConfirmHistory", { oid: sourceOid.slice(0, 12) }),
      t("share.branches.addConfirmUpdates", { branch }),
      ...(share.mode === "pr-bridge" ? [t("share.branches.addConfirmContributions", { branch })] : []),
      t("share.detail.boundNoRecall"),
    ],
    confirmLabel: t("share.branches.addConfirm"),
  };
}
