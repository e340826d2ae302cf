// The commit composer under the changes panel: the draft, the prefix buttons, the options, and
// the outcome of the last request. It never invites a retry of an outcome it could not prove.
import { GitBranch } from "lucide-react";
import { useEffect, useId, useMemo, useState } from "react";
import type { RepositoryStatus } from "../../bridge/records";
import { appDataStore, commitDraftStore, navigationStore, useAppData, useCommitDrafts, useNavigation } from "../../stores";
import { currentBranch } from "../../stores/remoteChoice";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { cx } from "../../kit/primitives/classes";
import { Checkbox, TextArea, TextInput } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { finishPublishedAmend, sendCommit, type CommitDeps } from "./commitFlow";
import {
  canCommit, commitBasis, commitButtonLabel, headCommitOf, inputsDisabled, messagePrefix, PREFIX_TYPES, publishedAmendParameters,
  SUBJECT_GOAL, successStands, tipPublished, togglePrefix, type CommitAnswer,
} from "./composerModel";

const NO_COMMITS: never[] = [];
// One automatic re-send per (repository, request id) per page.
const reconciledThisPage = new Set<string>();

export function CommitComposer({ repositoryId, status, safeMode }: { repositoryId: string; status: RepositoryStatus | undefined; safeMode: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const state = useCommitDrafts((s) => s.byRepo[repositoryId]);
  const commits = useAppData((s) => s.commitsByRepo[repositoryId]) ?? NO_COMMITS;
  const previewRequest = useNavigation((s) => s.previewRequest);
  const [pendingAmend, setPendingAmend] = useState<string | null>(null);
  const [optionsOpen, setOptionsOpen] = useState(false);
  const messageId = useId();
  useEffect(() => { commitDraftStore.getState().ensureRepo(repositoryId); }, [repositoryId]);

  // The pending mark goes when the preview no longer carries this request.
  useEffect(() => {
    if (pendingAmend && previewRequest?.parameters?.requestId !== pendingAmend) setPendingAmend(null);
  }, [pendingAmend, previewRequest]);

  const deps = useMemo<CommitDeps>(() => ({
    commit: (request) => client.commit(repositoryId, request) as Promise<CommitAnswer>,
    getOperation: (id) => client.getOperation(id),
    refresh: async () => {
      const data = appDataStore.getState();
      await Promise.all([data.reconcileStatus(client, repositoryId), data.loadRefs(client, repositoryId, { force: true }),
        data.loadCommits(client, repositoryId, { force: true })]);
      // The commit's own change event reloads the history too and may supersede this load; the
      // checks must read the history that lands, not the one from before the commit.
      for (let i = 0; i < 5 && appDataStore.getState().historySnapshotByRepo[repositoryId]?.status === "loading"; i += 1) {
        await appDataStore.getState().loadCommits(client, repositoryId);
      }
      const now = appDataStore.getState();
      const refreshed = now.statusByRepo[repositoryId];
      if (!refreshed) throw new Error(t("error.title"));
      return { status: refreshed, commits: now.commitsByRepo[repositoryId] ?? [] };
    },
    drafts: commitDraftStore.getState(),
    t,
  }), [client, repositoryId, t]);

  const head = headCommitOf(commits, status);
  const publishedAmend = !!state?.draft.amend && tipPublished(status, head);
  const amendPending = !!pendingAmend && pendingAmend === state?.draft.requestId;
  const disabled = inputsDisabled({ state, amendPreviewPending: amendPending });
  const ready = canCommit({ state, status, safeMode, amendPreviewPending: amendPending });
  const staged = status?.staged.length ?? 0;
  const branch = currentBranch(status?.head);

  // An unknown outcome without an operation is asked about once, under the same request id.
  const review = state?.needsReview;
  useEffect(() => {
    if (!state || state.inFlight || review?.kind !== "outcome-unknown" || review.operationId) return;
    const basis = state.draft.submittedBasis;
    const key = `${repositoryId}\u0000${state.draft.requestId}`;
    if (!basis || reconciledThisPage.has(key)) return;
    reconciledThisPage.add(key);
    void sendCommit(deps, repositoryId, state, basis, true);
  }, [deps, repositoryId, state, review]);

  const send = () => {
    const basis = commitBasis(status);
    if (!state || !basis || !ready) return;
    if (publishedAmend) {
      if (amendPending) return;
      const requestId = state.draft.requestId;
      setPendingAmend(requestId);
      navigationStore.getState().openPreview({ repositoryId, type: "amend", intent: t("work.surface.composer.publishedAmendIntent"),
        parameters: publishedAmendParameters(state.draft, basis),
        onExecuted: (operation) => {
          setPendingAmend(null);
          void finishPublishedAmend(deps, repositoryId, requestId, basis, operation);
        } });
      return;
    }
    void sendCommit(deps, repositoryId, state, basis, false);
  };
  const update = (changes: Parameters<ReturnType<typeof commitDraftStore.getState>["updateDraft"]>[1]) =>
    commitDraftStore.getState().updateDraft(repositoryId, changes);
  const openActivity = () => navigationStore.getState().setActivityOpen(true);

  if (!state) return null;
  const { draft } = state;
  const prefix = messagePrefix(draft.message);
  const length = draft.message.length;
  return (
    <section className="vnt-composer" aria-label={t("work.commitTo", { branch: branch ?? "HEAD" })}>
      <div className="vnt-composer-head">
        <GitBranch aria-hidden="true" className="vnt-icon-sm" />
        <span>{t("work.commitTo", { branch: branch ?? "HEAD" })}</span>
        <Button size="xs" variant="link" className="vnt-composer-describe" tooltip={t("work.surface.composer.describe")}
          onClick={() => navigationStore.getState().setPaletteOpen(true)}>{t("work.surface.composer.describe")}</Button>
      </div>
      <div className="vnt-composer-message">
        <label htmlFor={messageId} className="vnt-visually-hidden">{t("work.commitMessagePlaceholder")}</label>
        {/* Read-only rather than disabled while a commit runs: a disabled field drops the focus
            that Ctrl+Enter left in it to the page's body. */}
        <TextInput id={messageId} value={draft.message} placeholder={t("work.commitMessagePlaceholder")}
          readOnly={disabled} aria-disabled={disabled || undefined}
          onChange={(event) => update({ message: event.target.value })}
          onKeyDown={(event) => { if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) { event.preventDefault(); send(); } }} />
        <span className={cx("vnt-composer-counter", length > SUBJECT_GOAL && "vnt-composer-counter-over")} aria-live="polite"
          aria-label={length > SUBJECT_GOAL ? `${length}/${SUBJECT_GOAL}, ${t("work.surface.composer.subjectLong")}` : undefined}>
          {length}/{SUBJECT_GOAL}
        </span>
      </div>
      <div className="vnt-composer-prefixes" role="group" aria-label={t("work.surface.composer.prefixHint")}>
        {PREFIX_TYPES.map((type) => (
          <button key={type} type="button" className={`vnt-prefix vnt-prefix-${type}`} aria-pressed={prefix?.type === type} disabled={disabled}
            onClick={() => update({ message: togglePrefix(draft.message, type) })}>{type}</button>
        ))}
      </div>
      <TextArea className="vnt-composer-description" value={draft.description} placeholder={t("work.commitDescriptionPlaceholder")}
        aria-label={t("work.commitDescriptionPlaceholder")} readOnly={disabled} aria-disabled={disabled || undefined} onChange={(event) => update({ description: event.target.value })} />
      <div className="vnt-composer-amend">
        <label className="vnt-check-label">
          <Checkbox checked={draft.amend} disabled={safeMode || disabled} onCheckedChange={(checked) => update({ amend: checked === true })} />
          {t("work.amend")}
        </label>
        {publishedAmend && (
          <Tooltip content={t("work.surface.composer.publishedAmendNeedsPreview")}>
            <span tabIndex={0}><Badge tone="warning">{t("work.surface.composer.publishedAmendPreview")}</Badge></span>
          </Tooltip>
        )}
      </div>
      <Button variant="primary" className="vnt-composer-commit" loading={state.inFlight}
        disabled={!ready && !safeMode} disabledReason={safeMode ? t("work.surface.safeMode.disabled") : undefined} onClick={send}>
        {commitButtonLabel(draft.amend, staged, t)}
      </Button>
      <Outcome state={state} status={status} onActivity={openActivity}
        onAcknowledge={() => commitDraftStore.getState().acknowledgeNeedsReview(repositoryId)}
        onUnlock={() => commitDraftStore.getState().resolveMissingRecovery(repositoryId)} />
      <details className="vnt-composer-options" open={optionsOpen} onToggle={(event) => setOptionsOpen(event.currentTarget.open)}>
        <summary>{t("work.surface.composer.options")}</summary>
        <dl>
          <dt>{t("work.surface.composer.identity")}</dt>
          <dd>{t("work.surface.composer.repositoryIdentity")}</dd>
          <dt>{t("work.surface.composer.signing")}</dt>
          <dd>
            <label className="vnt-check-label">
              <Checkbox checked={draft.sign} disabled={safeMode || disabled} onCheckedChange={(checked) => update({ sign: checked === true })} />
              {t("work.surface.composer.signWithGit")}
            </label>
            <p className="vnt-muted">{t(draft.sign ? "work.surface.composer.signingEnabledDetail" : "work.surface.composer.signingDisabledDetail")}</p>
          </dd>
          <dt>{t("work.surface.composer.hooks")}</dt>
          <dd>{t(safeMode ? "work.hooksSafeMode" : "work.surface.composer.hooksDisabled")}</dd>
        </dl>
      </details>
    </section>
  );
}

function Outcome({ state, status, onActivity, onAcknowledge, onUnlock }: {
  state: NonNullable<ReturnType<typeof commitDraftStore.getState>["byRepo"][string]>; status: RepositoryStatus | undefined;
  onActivity(): void; onAcknowledge(): void; onUnlock(): void;
}) {
  const t = useText();
  const { success, error, needsReview } = state;
  if (success) {
    if (!successStands(success, status)) return null;
    return (
      <p className="vnt-composer-success" role="status">
        {t("work.surface.composer.commitSuccess", { oid: success.oid, branch: success.branch })}. {t("work.surface.composer.commitActivityNote")}
      </p>
    );
  }
  if (error) {
    return (
      <div className="vnt-composer-error" role="alert">
        <span>{error.message}</span>
        {error.operationId && <Button size="xs" onClick={onActivity}>{t("work.surface.composer.reviewActivity")}</Button>}
      </div>
    );
  }
  if (!needsReview) return null;
  const text = needsReview.kind === "completed-unverified"
    ? t("work.surface.composer.commitCompletedNeedsReview", { oid: needsReview.reference })
    : needsReview.kind === "recovery-data-missing"
      ? t("work.surface.composer.commitRecoveryDataMissing", { requestId: needsReview.reference })
      : t("work.surface.composer.commitOutcomeUnknown", { requestId: needsReview.reference });
  return (
    <div className="vnt-composer-review" role="alert" data-review={needsReview.kind}>
      <p>{text}</p>
      {needsReview.detail && <p className="vnt-muted">{needsReview.detail}</p>}
      <div className="vnt-composer-review-actions">
        <Button size="xs" disabled={state.inFlight} onClick={onActivity}>{t("work.surface.composer.reviewActivity")}</Button>
        {needsReview.kind === "completed-unverified" && <Button size="xs" onClick={onAcknowledge}>{t("work.surface.composer.acknowledgeClear")}</Button>}
        {needsReview.kind === "recovery-data-missing" && <Button size="xs" onClick={onUnlock}>{t("work.surface.composer.confirmNoCommitUnlock")}</Button>}
      </div>
    </div>
  );
}
