// The share wizard of one account, organisation and repository: the source and the files on
// the first step, the people, the review and the consent on the second, and the creation that
// the service prepares and then performs. What is typed is kept as a draft for the next
// opening; a creation whose answer was lost is kept until resending it tells its outcome.
import { Share2 } from "lucide-react";
import { Fragment, useCallback, useEffect, useMemo, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ShareOrganizationDetail, ShareRecipientPushTarget } from "../../bridge/records";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { safeStorage } from "../../stores/storage";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { Spinner } from "../../kit/elements/Feedback";
import { Checkbox } from "../../kit/primitives/Kit";
import { cx } from "../../kit/primitives/classes";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatBytes } from "../../text";
import { isSignedIn } from "../account/account";
import { creationDraft, scopeRefusal, shareStepBlockers, snapshotMessageToSend } from "./creation";
import { useFirstCommitMessage } from "./FirstCommitMessage";
import type { Loadable } from "./list";
import { nearSizeLimit, SHARE_SIZE_LIMIT } from "./manifest";
import { newShareRequestId } from "./requestIds";
import { shareModeOf, type WizardRecipient } from "./recipients";
import { normalizeShareRules, ruleBudget, ruleDraftFrom, EMPTY_DRAFT, type RuleDraft } from "./rules";
import { scopeTreeStorageKey } from "./scopeRows";
import { ShareReviewPanel } from "./ShareReviewPanel";
import { ShareScopeTree } from "./ShareScopeTree";
import { useSourceReads } from "./sourceReads";
import { useShareCreation } from "./useShareCreation";
import { useShareManifestMeasure } from "./useShareManifestMeasure";
import { useShareSourceProof } from "./useShareSourceProof";
import { consentFor, footerStatus, shareStepButton, submitFailure, WIZARD_STEPS, type Consent, type WizardStep } from "./wizardFooter";
import { WizardRecipients, type RecipientInput } from "./WizardRecipients";
import { WizardSource } from "./WizardSource";
import {
  branchCandidates, draftStorageKey, effectiveBranch, effectiveName, effectiveSlug, loadShareDraft, restoredRecipients, saveShareDraft,
} from "./wizardDraft";

const CLOCK_MS = 20_000;
const REVIEW_MAX_HEIGHT = 560;
const TREE_HEIGHT = 360;

export interface ShareWizardProps { accountId: string; orgId: string; repositoryId: string }

export function ShareWizard({ accountId, orgId, repositoryId }: ShareWizardProps) {
  const t = useText();
  const client = useCoreClient();
  const draftKey = draftStorageKey(accountId, orgId, repositoryId);
  const [saved] = useState(() => loadShareDraft(safeStorage(), draftKey));
  const [step, setStep] = useState<WizardStep>("scope");
  const [typedName, setTypedName] = useState(saved?.name ?? "");
  const [typedSlug, setTypedSlug] = useState<string | null>(saved?.slug ?? null);
  const [chosenBranch, setChosenBranch] = useState<string | null>(saved?.branch ?? null);
  const [rules, setRules] = useState<RuleDraft>(() => {
    const restored = saved ? ruleDraftFrom(saved.rules) : null;
    return restored?.ok ? restored.draft : EMPTY_DRAFT;
  });
  const [recipients, setRecipients] = useState<WizardRecipient[]>(() => restoredRecipients(saved));
  const [pushTarget, setPushTarget] = useState<ShareRecipientPushTarget>(saved?.pushTarget ?? "pull-request");
  const [input, setInput] = useState<RecipientInput>({ email: "", role: "read", expiry: "" });
  const [consent, setConsent] = useState<Consent | null>(null);
  const [typedMessage, setTypedMessage] = useState<string | null>(null);
  const [ruleRejected, setRuleRejected] = useState(false);
  const [organization, setOrganization] = useState<Loadable<ShareOrganizationDetail>>({ status: "loading" });
  const [clock, setClock] = useState(() => Date.now());

  const account = useAppData((s) => s.account);
  const signedIn = isSignedIn(account) && account.id === accountId;
  const repository = useAppData((s) => s.repositories.find((r) => r.id === repositoryId) ?? null);
  const { links, connections, connectionsRead, refs, error: readError } = useSourceReads(client, repositoryId);
  const status = useAppData((s) => s.statusByRepo[repositoryId]);

  // What is missing of the repository, and the organisation for its name and members.
  useEffect(() => {
    const data = appDataStore.getState();
    if (!data.statusByRepo[repositoryId]) void data.loadStatus(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId]);
  useEffect(() => {
    let current = true;
    client.getShareOrganization(orgId).then((value) => { if (current) setOrganization({ status: "ready", value }); },
      (error: unknown) => { if (current) setOrganization({ status: "failed", message: describeError(error).display }); });
    return () => { current = false; };
  }, [client, orgId]);
  useEffect(() => {
    const timer = setInterval(() => setClock(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  const link = links && links.length === 1 ? links[0] : null;
  const connection = link ? connections.find((c) => c.id === link.connectionId) ?? null : null;
  const remote = link?.remoteName ?? "";
  const candidates = useMemo(() => branchCandidates(refs ?? [], remote), [refs, remote]);
  const defaultBranch = repository?.remotes.find((r) => r.name === remote)?.defaultBranch ?? null;
  const branch = remote ? effectiveBranch(chosenBranch, candidates, remote, status, defaultBranch) : null;
  const mode = shareModeOf(recipients);
  const repositoryName = repository?.displayName ?? repositoryId;
  const name = effectiveName(typedName, rules.rules, repositoryName, t);
  const slug = effectiveSlug(typedSlug, name);

  const proof = useShareSourceProof({
    accountId, orgId, repositoryId, mode, branch, spentReceiptId: null,
    link: link && link.providerRepositoryId ? { remoteName: link.remoteName, providerRepositoryId: link.providerRepositoryId } : null,
    connection,
    onReviewStart: (reviewed) => setChosenBranch((chosen) => chosen ?? reviewed),
    onSourceMoved: () => setStep("scope"),
  });
  const reviewed = !!proof.snapshot && !!proof.receipt;
  const shown = proof.snapshot ?? proof.recheckingSnapshot;
  const measurement = useShareManifestMeasure(orgId, repositoryId, shown?.sourceOid ?? null, rules);
  const firstCommit = useFirstCommitMessage(repositoryId, shown?.sourceOid ?? null);
  const snapshotMessage = snapshotMessageToSend(typedMessage, firstCommit.message);

  // The draft, saved on every change of what it holds.
  useEffect(() => {
    saveShareDraft(safeStorage(), draftKey, {
      name, slug: typedSlug, branch: chosenBranch, rules: rules.rules.map(({ path, kind, isDir }) => ({ path, kind, isDir })),
      recipients: recipients.map(({ email, role, expiresAt }) => ({ email, role, expiresAt })), pushTarget,
    });
  }, [draftKey, name, typedSlug, chosenBranch, rules, recipients, pushTarget]);

  const refusal = scopeRefusal({
    repositoryOpen: !!repository, readError, linksLoaded: !!links, linkCount: links?.length ?? 0, connectionsRead,
    connectionKnown: !!connection, name, slug, branch,
    branchesListed: candidates.length > 0, reviewed, ruleCount: rules.rules.length,
  });
  const rechecking = !proof.snapshot && !!proof.recheckingSnapshot;
  const blockers = shareStepBlockers(measurement.contentBlockers, {
    authorityEvidence: !!proof.authorityEvidenceId, recheckingWhileAuthorityWaits: rechecking && proof.authorityWaiting, moved: proof.moved,
    recipients, clock,
  });
  const given = consentFor(consent, mode);
  const previewValue = measurement.preview?.status === "ready" ? measurement.preview.value : null;
  const draft = creationDraft({
    accountId, orgId, repositoryId, name, slug, evidenceId: proof.authorityEvidenceId, snapshot: reviewed ? proof.snapshot : null,
    receipt: proof.receipt, link: link?.providerRepositoryId ? { providerRepositoryId: link.providerRepositoryId } : null,
    connectionOrigin: connection?.origin ?? null, preview: previewValue, rules: rules.rules, acknowledged: measurement.acknowledged, recipients,
    mode, consent: given, pushTarget, snapshotMessage,
  });
  const pendingEmail = input.email.trim();
  const ready = step === "share" && pendingEmail === "" && blockers.length === 0 && refusal === null && !!given && !!draft;
  const backToScope = useCallback(() => setStep("scope"), []);
  const creation = useShareCreation({ accountId, orgId, repositoryId, draft, ready, proof, onSourceMoved: backToScope });
  const running = creation.submit.kind === "submitting" || creation.submit.kind === "reconciling";

  const close = () => {
    proof.cancelPendingAuthority();
    navigationStore.getState().closeShareWizard();
  };
  const setDraftRules = (next: RuleDraft) => {
    setRuleRejected(false);
    setRules(next);
  };
  const exclude = (path: string) => {
    const normal = normalizeShareRules([...rules.rules, { path, kind: "exclude", isDir: false }]);
    if (!normal.ok) {
      setRuleRejected(true);
      return;
    }
    setDraftRules({ rules: normal.rules, dropped: normal.dropped });
  };
  const tickConsent = (ticked: boolean) => setConsent(ticked
    ? { mode, transportId: newShareRequestId(), ciId: mode === "pr-bridge" ? newShareRequestId() : null } : null);

  const organizationName = organization.status === "ready" ? organization.value.name : t("share.organization");
  const members = organization.status === "ready" ? organization.value.members : [];
  const sourceLabel = link?.namespace && link.name ? `${link.namespace}/${link.name}` : repositoryName;
  const footer = footerStatus({
    step, submit: creation.submit, anyReview: !!shown, rechecking: rechecking || (proof.resolving && !!proof.recheckingSnapshot),
    authorityFailure: proof.authorityFailure, sourceFailure: proof.sourceFailure, prepared: creation.prepared, refusal,
    blocked: blockers.length > 0, pendingEmail, consented: !!given,
  }, t);
  const button = shareStepButton({ blocked: blockers.length > 0, prepared: creation.prepared, submit: creation.submit,
    stored: !!creation.stored, rechecking });
  const reviewBranch = shown ? shown.sourceBranch.replace(/^refs\/heads\//, "") : branch ?? "";

  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} size="xl" className="vnt-share-wizard" icon={<Share2 className="vnt-icon-md" />}
      title={t("share.wizard.title")} description={t("share.wizard.description")} busy={running}
      trailing={<span className="vnt-share-wizard-org">{organizationName}</span>}
      below={<>
        <ol className="vnt-share-wizard-steps" aria-label={t("share.wizard.stepsLabel")}>
          {WIZARD_STEPS.map((entry, index) => {
            const at = WIZARD_STEPS.findIndex((s) => s.id === step);
            return (
              <Fragment key={entry.id}>
                {index > 0 && <li aria-hidden="true" className="vnt-share-wizard-step-gap">/</li>}
                <li aria-current={entry.id === step ? "step" : undefined}
                  className={cx("vnt-share-wizard-step", index < at && "vnt-share-wizard-step-done", index > at && "vnt-share-wizard-step-later")}>
                  {t("share.wizard.stepNumber", { index: index + 1 })} {t(entry.labelKey)}
                </li>
              </Fragment>
            );
          })}
        </ol>
        {submitFailure(creation.submit) && <Callout tone="danger" className="vnt-share-wizard-pending">{submitFailure(creation.submit)}</Callout>}
        {creation.stored && (
          <Callout tone="warning" className="vnt-share-wizard-pending">
            <span>{t("share.wizard.pendingSubmission", { name: creation.stored.name })}</span>{" "}
            <Button size="sm" disabled={running} loading={creation.submit.kind === "reconciling"} onClick={creation.reconcile}>
              {t("share.wizard.retryCreate")}
            </Button>
          </Callout>
        )}
      </>}
      footerStart={<>
        {step === "share" && <Button disabled={running || creation.prepared?.state === "preparing"} onClick={() => setStep("scope")}>{t("share.wizard.back")}</Button>}
        {footer && <p className="vnt-share-wizard-status" role="status">{footer}</p>}
      </>}
      footer={<>
        <Button onClick={close} disabled={running}>{t("common.cancel")}</Button>
        {step === "scope" && <Button variant="primary" disabled={refusal !== null} onClick={() => setStep("share")}>{t("share.wizard.next")}</Button>}
        {step === "share" && button.kind !== "none" && (
          <Button variant="primary" disabled={!button.enabled} loading={button.busy}
            onClick={button.kind === "retry" ? creation.prepare : creation.create}>{t(button.labelKey)}</Button>
        )}
      </>}>
      {step === "scope" ? (
        <div className="vnt-share-wizard-scope">
          <WizardSource sourceLabel={sourceLabel} branch={branch} candidates={candidates} onBranch={setChosenBranch} mode={mode} proof={proof}
            reviewed={reviewed} name={typedName === "" ? "" : typedName} onName={setTypedName} slug={slug} typedSlug={typedSlug}
            onSlug={setTypedSlug} commitMessage={shown ? { value: typedMessage ?? firstCommit.message, loading: firstCommit.loading,
              onChange: setTypedMessage } : null}
            linkCount={links?.length ?? 0} linksLoaded={!!links} connectionMissing={!!link && connectionsRead && !connection && !readError}
            organizationFailed={organization.status === "failed"} remoteKnown={!!remote} signedIn={signedIn}
            onOpenRemotes={() => { close(); navigationStore.getState().openRepositorySettings(repositoryId, "remotes"); }}
            onSignIn={() => navigationStore.getState().setSignInOpen(true)} />
          {shown && (
            <ScopeStepTree orgId={orgId} repositoryId={repositoryId} sourceOid={shown.sourceOid} rules={rules} onRules={setDraftRules}
              storageKey={scopeTreeStorageKey(accountId, orgId, repositoryId)} measurement={measurement.preview}
              ruleRejected={ruleRejected} />
          )}
        </div>
      ) : (
        <div className="vnt-share-wizard-share">
          <ShareReviewPanel shareName={name} slug={slug} organizationName={organizationName} sourceRepositoryLabel={sourceLabel}
            snapshot={shown} mode={mode} pushTarget={mode === "pr-bridge" ? pushTarget : undefined} access={measurement.access}
            preview={previewValue} previewFailed={measurement.preview?.status === "failed"} blockers={blockers}
            acknowledged={measurement.acknowledged} onExclude={exclude} onAcknowledge={measurement.acknowledge} maxHeight={REVIEW_MAX_HEIGHT}
            leading={
              <WizardRecipients recipients={recipients} onRecipients={setRecipients} input={input} onInput={setInput} members={members}
                membersFailed={organization.status === "failed"} pushTarget={pushTarget} onPushTarget={setPushTarget} branch={reviewBranch} mode={mode}
                checking={reviewed ? null : { failure: proof.authorityFailure ?? proof.sourceFailure, retrying: proof.authorityWaiting || proof.resolving,
                  onRetry: () => { proof.reviewAgain(); proof.startAuthority(); } }} />
            } />
          {ruleRejected && <Callout tone="danger">{t("share.wizard.ruleRejected")}</Callout>}
          {blockers.length === 0 && (
            <label className="vnt-share-check vnt-share-wizard-consent">
              <Checkbox checked={!!given} onCheckedChange={(value) => tickConsent(value === true)} disabled={running} />
              <span>{t("share.wizard.transportConsent")}{mode === "pr-bridge" ? ` ${t("share.wizard.ciConsent")}` : ""}</span>
            </label>
          )}
        </div>
      )}
    </DialogFrame>
  );
}

// The tree on the reviewed commit with the count line, the rule budget and the size notes.
function ScopeStepTree({ orgId, repositoryId, sourceOid, rules, onRules, storageKey, measurement, ruleRejected }: {
  orgId: string; repositoryId: string; sourceOid: string; rules: RuleDraft; onRules(next: RuleDraft): void; storageKey: string;
  measurement: ReturnType<typeof useShareManifestMeasure>["preview"]; ruleRejected: boolean;
}) {
  const t = useText();
  const budget = ruleBudget(rules);
  const value = measurement?.status === "ready" ? measurement.value : null;
  let count;
  if (rules.rules.length === 0) count = <span>{t("share.wizard.scopeIdle")}</span>;
  else if (!measurement || measurement.status === "loading") count = <span className="vnt-share-status"><Spinner inline label={t("share.wizard.scopeCounting")} />{t("share.wizard.scopeCounting")}</span>;
  else if (measurement.status === "failed") count = <span className="vnt-field-error">{measurement.message}</span>;
  else {
    const size = measurement.value.totalBytesApprox === null ? t("share.review.sizeUnknown") : formatBytes(measurement.value.totalBytesApprox);
    count = <span>{t("share.wizard.scopeCount", { files: measurement.value.fileCount, size })}</span>;
  }
  return (
    <div className="vnt-share-wizard-tree">
      <ShareScopeTree orgId={orgId} repositoryId={repositoryId} sourceOid={sourceOid} draft={rules} onDraftChange={onRules} storageKey={storageKey}
        maxHeight={TREE_HEIGHT} />
      <div className="vnt-share-wizard-count" role="status">
        {count}
        {budget.nearLimit && <span className="vnt-share-note">{t("share.scopeTree.ruleBudget", { used: budget.used, max: budget.max })}</span>}
      </div>
      {value && nearSizeLimit(value.totalBytesApprox) && <p className="vnt-share-note">{t("share.review.nearCap", { cap: formatBytes(SHARE_SIZE_LIMIT) })}</p>}
      {ruleRejected && <p className="vnt-field-error">{t("share.wizard.ruleRejected")}</p>}
    </div>
  );
}
