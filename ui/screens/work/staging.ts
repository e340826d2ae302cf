// Whole-file staging and unstaging as direct journaled runs. The status is re-read after every
// run, failed or not; an outcome that cannot be re-read stays under review and locks the panel.
import { errorText } from "../../bridge/errors";
import type { DirectOperationRequest, OperationRecord, RepositoryStatus } from "../../bridge/records";
import type { CommitDraftActions } from "../../stores/commitDraft";
import { translate, type Translate } from "../../text";
import { sequencerOwnsIndex, stagingRequest, stagingRequestId, type PanelFile } from "./changesModel";

export interface StagingDeps {
  execute(request: DirectOperationRequest): Promise<OperationRecord>;
  reconcileStatus(): Promise<void>;
  drafts: Pick<CommitDraftActions, "startIndexMutation" | "startIndexReconciliation" | "finishIndexMutation">;
  t?: Translate;
  requestId?: () => string;
}

// Runs one staging change; `onDone` gets the files whose change ran, to drop them from the
// selection. Returns false when nothing ran.
export async function runStaging(deps: StagingDeps, repositoryId: string, status: RepositoryStatus | undefined,
  files: readonly PanelFile[], stage: boolean, onDone?: (files: readonly PanelFile[]) => void): Promise<boolean> {
  const t = deps.t ?? translate;
  if (files.length === 0 || sequencerOwnsIndex(status)) return false;
  const group = stage ? "changes" : "staged";
  if (!deps.drafts.startIndexMutation(repositoryId, { group, fileIds: files.map((f) => f.entry.id) })) return false;
  let error: string | null = null;
  let needsReview = false;
  try {
    const request = stagingRequest(files, stage, t);
    const answer = await deps.execute({ repositoryId, ...request, requestId: (deps.requestId ?? stagingRequestId)() });
    if (answer.status !== "succeeded") throw new Error(t("work.surface.wip.indexOperationUnverified"));
    await deps.reconcileStatus();
    onDone?.(files);
  } catch (failure) {
    error = errorText(failure, t("error.title"));
    try {
      await deps.reconcileStatus();
    } catch (again) {
      error = `${error} ${errorText(again, t("error.title"))}`;
      needsReview = true;
    }
  } finally {
    deps.drafts.finishIndexMutation(repositoryId, error, needsReview);
  }
  return true;
}

// The notice's "Refresh": a reconciliation of an outcome under review.
export async function reconcileStaging(deps: Omit<StagingDeps, "execute">, repositoryId: string): Promise<void> {
  const t = deps.t ?? translate;
  if (!deps.drafts.startIndexReconciliation(repositoryId)) return;
  try {
    await deps.reconcileStatus();
    deps.drafts.finishIndexMutation(repositoryId, null, false);
  } catch (failure) {
    deps.drafts.finishIndexMutation(repositoryId, errorText(failure, t("error.title")), true);
  }
}
