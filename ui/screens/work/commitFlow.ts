// Sending a commit and proving what it did. The draft's request id makes a second send of the
// same request answer with the first one's outcome, so an unknown outcome is reconciled by
// sending again, never by a fresh request that could commit twice.
import { describeError } from "../../bridge/errors";
import type { CommitNode, OperationRecord, RepositoryStatus } from "../../bridge/records";
import type { CommitBasis, CommitDraftActions, CommitState } from "../../stores/commitDraft";
import { translate, type Translate } from "../../text";
import {
  commitOutcome, commitRequest, isRefusalCode, publishedAmendOutcome, successBranch, type CommitAnswer, type CommitOutcome,
} from "./composerModel";

export interface CommitDeps {
  commit(request: ReturnType<typeof commitRequest>): Promise<CommitAnswer>;
  getOperation(id: string): Promise<OperationRecord>;
  // Re-reads the status, the references and the commits, and answers what they now say.
  refresh(): Promise<{ status: RepositoryStatus; commits: readonly CommitNode[] }>;
  drafts: Pick<CommitDraftActions, "startCommit" | "startCommitReconciliation" | "finishSuccess" | "finishError" | "finishNeedsReview">;
  t?: Translate;
}

export function applyOutcome(deps: Pick<CommitDeps, "drafts">, repositoryId: string, requestId: string, outcome: CommitOutcome,
  status: RepositoryStatus | undefined) {
  if (outcome.kind === "error") deps.drafts.finishError(repositoryId, requestId, { message: outcome.message, operationId: outcome.operationId });
  else if (outcome.kind === "success") {
    deps.drafts.finishSuccess(repositoryId, requestId, { oid: outcome.oid, branch: successBranch(status), operationId: outcome.operationId });
  } else {
    deps.drafts.finishNeedsReview(repositoryId, requestId, { kind: outcome.review, reference: outcome.reference,
      ...(outcome.operationId ? { operationId: outcome.operationId } : {}), ...(outcome.detail ? { detail: outcome.detail } : {}) });
  }
}

// Sends the draft against `basis` (normal) or re-sends it against the submitted basis
// (reconciling an unknown outcome). Returns false when the store refused to start.
export async function sendCommit(deps: CommitDeps, repositoryId: string, state: CommitState, basis: CommitBasis,
  reconciling: boolean): Promise<boolean> {
  const t = deps.t ?? translate;
  const { requestId } = state.draft;
  const started = reconciling ? deps.drafts.startCommitReconciliation(repositoryId, requestId)
    : deps.drafts.startCommit(repositoryId, requestId, basis);
  if (!started) return false;
  const request = commitRequest(state.draft, basis);
  let answer: CommitAnswer;
  try {
    answer = await deps.commit(request);
  } catch (failure) {
    const { code, display } = describeError(failure, t("error.title"));
    if (!reconciling && isRefusalCode(code)) {
      deps.drafts.finishError(repositoryId, requestId, { message: t("work.surface.composer.commitFailed", { message: display }) });
      return true;
    }
    await deps.refresh().catch(() => undefined);
    deps.drafts.finishNeedsReview(repositoryId, requestId, { kind: "outcome-unknown", reference: requestId, detail: display });
    return true;
  }
  try {
    const [refreshed, operation] = await Promise.all([deps.refresh(), answer.operationId ? deps.getOperation(answer.operationId) : null]);
    const outcome = commitOutcome(answer, { ...refreshed, operation }, repositoryId, request, basis, t);
    applyOutcome(deps, repositoryId, requestId, outcome, refreshed.status);
  } catch (failure) {
    const committed = answer.outcome === "committed" && !!answer.oid;
    deps.drafts.finishNeedsReview(repositoryId, requestId, {
      kind: committed ? "completed-unverified" : "outcome-unknown",
      reference: committed ? (answer.oid as string).slice(0, 7) : requestId,
      ...(answer.operationId ? { operationId: answer.operationId } : {}),
      detail: describeError(failure, t("error.title")).display,
    });
  }
  return true;
}

// The published amend's executed operation, reported by the preview.
export async function finishPublishedAmend(deps: Pick<CommitDeps, "refresh" | "drafts" | "t">, repositoryId: string, requestId: string,
  basis: CommitBasis, operation: OperationRecord): Promise<void> {
  const t = deps.t ?? translate;
  try {
    const refreshed = await deps.refresh();
    applyOutcome(deps, repositoryId, requestId, publishedAmendOutcome(operation, refreshed, basis, requestId, t), refreshed.status);
  } catch (failure) {
    deps.drafts.finishNeedsReview(repositoryId, requestId, { kind: "outcome-unknown", reference: requestId, operationId: operation.id,
      detail: describeError(failure, t("error.title")).display });
  }
}
