// Adding a branch to a share, after the same proof as a creation: the link's remote fetched
// for its branches, source authority for the share's mode, a fresh review of the chosen
// branch, and the share's rules measured and checked on that branch. The host keeps it mounted
// (closed) while the confirmation covers it; a receipt that prepared one confirmation is spent,
// so confirming again after a cancel reviews the branch afresh.
import { useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import type { ProviderLink } from "../../bridge/records";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { SearchableChoice } from "../../kit/elements/SearchableChoice";
import { Spinner } from "../../kit/elements/Feedback";
import { showToast } from "../../kit/elements/toastStore";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatBytes } from "../../text";
import { isSignedIn } from "../account/account";
import {
  addConfirmationTexts, branchAddBlockers, branchAddCandidates, branchAddReady, branchAddRequest, branchAddStatus,
} from "./branches";
import { snapshotMessageToSend } from "./creation";
import type { ShareDetailDialogProps } from "./detailTabProps";
import { FirstCommitMessageField, useFirstCommitMessage } from "./FirstCommitMessage";
import { authoritySupported, fetchShareSource, shareExpiryDue } from "./proof";
import { ShareMutationController } from "./protocol";
import { ruleDraftFrom } from "./rules";
import { ShareBlockers } from "./ShareBlockers";
import { ShareFindingsReview, ShareUnprojectableNames } from "./ShareFindingsReview";
import { useSourceReads } from "./sourceReads";
import { useShareManifestMeasure } from "./useShareManifestMeasure";
import { useShareSourceProof } from "./useShareSourceProof";

export const BRANCH_ADD_EXPIRY_WATCH_MS = 20_000;

type FetchState = { kind: "idle" } | { kind: "fetching" } | { kind: "failed" } | { kind: "done" };

// `open` is false while the confirmation covers the dialog, which keeps its state.
export type BranchAddDialogProps = Pick<ShareDetailDialogProps, "open" | "accountId" | "orgId" | "repositoryId" | "detail" | "confirm" | "onClose">;

export function BranchAddDialog({ open, accountId, orgId, repositoryId, detail, confirm, onClose }: BranchAddDialogProps) {
  const t = useText();
  const client = useCoreClient();
  const messageId = useId();
  const { links, connections, connectionsRead, refs, error: readError } = useSourceReads(client, repositoryId);
  const signedIn = useAppData((s) => isSignedIn(s.account) && s.account.id === accountId);
  const [chosen, setChosen] = useState<string | null>(null);
  const [fetchState, setFetchState] = useState<FetchState>({ kind: "idle" });
  const [spentReceiptId, setSpentReceiptId] = useState<string | null>(null);
  const [typedMessage, setTypedMessage] = useState<string | null>(null);

  const link: ProviderLink | null = links?.find((l) => l.providerRepositoryId === detail.providerRepositoryId) ?? null;
  const connection = link ? connections.find((c) => c.id === link.connectionId) ?? null : null;
  const remote = link?.remoteName ?? "";
  const mode = detail.mode === "read-only" ? "read-only" : "pr-bridge";

  // The remote once, as soon as the dialog knows it, and again on request.
  const fetchRemote = useCallback(() => {
    if (!remote) return;
    setFetchState({ kind: "fetching" });
    fetchShareSource(client, repositoryId, remote, t("share.branches.addFetchIntent", { remote }), t("share.branches.addFetchFailed", { remote }),
      () => appDataStore.getState().loadRefs(client, repositoryId, { force: true })).then(
      () => setFetchState({ kind: "done" }), () => setFetchState({ kind: "failed" }));
  }, [client, repositoryId, remote, t]);
  const fetchedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!remote || fetchedFor.current === remote) return;
    fetchedFor.current = remote;
    fetchRemote();
  }, [remote, fetchRemote]);

  const candidates = useMemo(() => (refs && remote ? branchAddCandidates(refs, remote, detail.branches) : []), [refs, remote, detail.branches]);
  const branch = chosen && candidates.some((c) => c.name === chosen && c.shareable) ? chosen : null;
  // A remote may hold thousands of branches: the choice draws only the ones in view.
  const options = useMemo(() => candidates.map((candidate) => ({ value: candidate.name, disabled: !candidate.shareable,
    label: candidate.shareable ? candidate.name : t("share.branches.addNameUnshareable", { branch: candidate.name }) })), [candidates, t]);

  const proof = useShareSourceProof({
    accountId, orgId, repositoryId, branch, mode, spentReceiptId: open ? spentReceiptId : null,
    link: link ? { remoteName: link.remoteName, providerRepositoryId: link.providerRepositoryId ?? "" } : null,
    connection: connection ? { id: connection.id, origin: connection.origin, credentialLocation: connection.credentialLocation } : null,
  });
  const current = !!proof.snapshot && !!proof.receipt;

  const rules = useMemo(() => ruleDraftFrom(detail.rules), [detail.rules]);
  const draft = rules.ok ? rules.draft : null;
  const measured = useShareManifestMeasure(orgId, repositoryId, current && draft ? proof.snapshot!.sourceOid : null,
    draft ?? { rules: [], dropped: [] });
  const manifest = measured.preview?.status === "ready" ? measured.preview.value : null;
  const commit = useFirstCommitMessage(repositoryId, current ? proof.snapshot!.sourceOid : null);
  const message = typedMessage ?? commit.message;

  // Renewals while open: authority about to lapse starts again; a spent or lapsing receipt asks
  // for a new review.
  const watch = useRef(() => {});
  watch.current = () => {
    if (!open || !signedIn) return;
    const due = shareExpiryDue(Date.now(), proof.authorityExpiresAt, null, proof.receipt, null);
    if (due === "authority") proof.startAuthority();
    else if (due === "review") proof.reviewAgain();
  };
  useEffect(() => {
    const timer = setInterval(() => watch.current(), BRANCH_ADD_EXPIRY_WATCH_MS);
    return () => clearInterval(timer);
  }, []);

  const linksLoading = links === undefined;
  const bodyProblem = readError !== null ? "read-failed" : linksLoading ? null : !link ? "no-link"
    : !connection ? (connectionsRead ? "no-connection" : "reading") : !authoritySupported(connection) ? "unsupported" : null;
  const blockers = current ? branchAddBlockers(measured.contentBlockers, proof.authorityEvidenceId, proof.moved) : [];
  const state = { proof, branch, bodyProblem: bodyProblem !== null || !draft, manifest,
    measuring: current && measured.preview?.status === "loading", blockers };
  const ready = branchAddReady(state) && !!draft;
  const status = branchAddStatus(state);

  const close = () => {
    proof.cancelPendingAuthority();
    onClose();
  };

  const review = () => {
    if (!ready || !branch || !proof.snapshot || !proof.receipt || !manifest || !proof.authorityEvidenceId) return;
    const { snapshot, receipt, authorityEvidenceId } = proof;
    const acknowledged = measured.acknowledged;
    const snapshotMessage = snapshotMessageToSend(typedMessage, commit.message);
    confirm({
      ...addConfirmationTexts(branch, detail, snapshot.sourceOid, t),
      controller: new ShareMutationController(
        (requestId) => ({ ...branchAddRequest(requestId, snapshot, receipt.id, manifest, acknowledged, authorityEvidenceId, snapshotMessage) }),
        (intent) => {
          setSpentReceiptId(intent.sourceReviewReceiptId);
          return client.previewShareBranchAdd(orgId, detail.id, intent);
        },
        (request) => client.addShareBranch(orgId, detail.id, request)),
      onSubmitted: () => showToast(t("share.branches.addSubmitted", { branch }), { tone: "success" }),
    });
  };

  const openRemotes = () => {
    close();
    navigationStore.getState().openRepositorySettings(repositoryId, "remotes");
  };

  let body;
  if (bodyProblem === "read-failed") {
    body = <Callout tone="danger">{readError}</Callout>;
  } else if (bodyProblem === "reading") {
    body = <Spinner label={t("common.loading")} />;
  } else if (!linksLoading && bodyProblem === "no-link") {
    body = (
      <Callout tone="warning">
        <p>{t("share.branches.addNoLink")}</p>
        <Button size="sm" onClick={openRemotes}>{t("share.wizard.openRemotes")}</Button>
      </Callout>
    );
  } else if (bodyProblem === "no-connection") {
    body = <Callout tone="warning">{t("share.wizard.noConnectionHelp")}</Callout>;
  } else if (bodyProblem === "unsupported") {
    body = <Callout tone="warning">{t("share.wizard.authorityProviderUnavailable")}</Callout>;
  } else if (!draft) {
    body = <Callout tone="warning" title={t("share.detail.scopeRulesUnreadable")}>{t("share.detail.scopeRulesUnreadableHelp")}</Callout>;
  } else {
    const fetching = fetchState.kind === "fetching";
    const noCandidates = !!refs && candidates.length === 0;
    body = (
      <>
        <div className="vnt-share-branch-pick">
          <label className="vnt-field-label" htmlFor={`${messageId}-branch`}>{t("share.branches.addBranchLabel")}</label>
          <SearchableChoice id={`${messageId}-branch`} label={t("share.branches.addBranchLabel")} options={options} value={branch}
            onChange={setChosen} disabled={fetching || candidates.length === 0} placeholder={t("share.branches.addBranchPlaceholder")}
            searchPlaceholder={t("share.branches.addBranchFilter")} emptyText={t("share.branches.addBranchNoMatch")} />
          <Button size="sm" variant="outline" loading={fetching} onClick={fetchRemote}>{t("share.branches.addFetch", { remote })}</Button>
        </div>
        {fetching && <p className="vnt-share-status" role="status"><Spinner inline label={t("share.branches.addFetching", { remote })} />
          {t("share.branches.addFetching", { remote })}</p>}
        {fetchState.kind === "failed" && <Callout tone="warning">{t("share.branches.addFetchFailed", { remote })}</Callout>}
        {noCandidates && !fetching && <p className="vnt-share-note">{t("share.branches.addNoCandidates", { remote })}</p>}
        <ProofMessages proof={proof} branch={branch} />
        {current && (
          <>
            <FirstCommitMessageField id={`${messageId}-message`} value={message} loading={commit.loading} onChange={setTypedMessage} />
            <p className="vnt-share-status" role="status">
              {measured.preview?.status === "loading" && <><Spinner inline label={t("share.wizard.scopeCounting")} />{t("share.wizard.scopeCounting")}</>}
              {measured.preview?.status === "failed" && <span className="vnt-share-danger-text">{measured.preview.message}</span>}
              {manifest && t("share.branches.addScopeCount", { branch: branch ?? "", files: manifest.fileCount,
                size: manifest.totalBytesApprox === null ? t("share.review.sizeUnknown") : formatBytes(manifest.totalBytesApprox) })}
            </p>
            <ShareBlockers blockers={blockers} variant="branch-add" />
            <ShareUnprojectableNames access={measured.access} />
            <ShareFindingsReview access={measured.access} acknowledged={measured.acknowledged} onAcknowledge={measured.acknowledge} />
          </>
        )}
      </>
    );
  }

  return (
    <DialogFrame open={open} onOpenChange={(next) => { if (!next) close(); }} size="lg"
      title={t("share.branches.addTitle", { share: detail.name })} description={t("share.branches.addDescription")}
      trailing={current ? <Badge tone="success">{t("share.branches.addReviewed", { oid: proof.snapshot!.sourceOid.slice(0, 12) })}</Badge> : undefined}
      footerStart={status && <span className="vnt-share-note" role="status">{t(status.key, { branch: status.branch ?? "" })}</span>}
      footer={<>
        <Button onClick={close}>{t("common.cancel")}</Button>
        <Button variant="primary" disabled={!ready} onClick={review}>{t("share.branches.addContinue")}</Button>
      </>}>
      <div className="vnt-share-branch-add" onKeyDown={(event) => {
        if (event.key === "Enter" && ready && (event.target as HTMLElement).tagName !== "TEXTAREA" && (event.target as HTMLElement).tagName !== "BUTTON") {
          event.preventDefault();
          review();
        }
      }}>{body}</div>
    </DialogFrame>
  );
}

// What the proof says, as the wizard says it.
function ProofMessages({ proof, branch }: { proof: ReturnType<typeof useShareSourceProof>; branch: string | null }) {
  const t = useText();
  if (proof.authoritySignInRequired || proof.authorityFailure) {
    return (
      <Callout tone="warning">
        <p>{proof.authorityFailure ?? t("share.wizard.authoritySignInHelp")}</p>
        <Button size="sm" disabled={proof.authorityWaiting} onClick={proof.startAuthority}>
          {t(proof.authoritySignInRequired ? "share.wizard.authoritySignIn" : "share.wizard.retryChecks")}
        </Button>
      </Callout>
    );
  }
  if (proof.moved || proof.sourceFailure) {
    const recheck = () => { proof.reviewAgain(); proof.startAuthority(); };
    return (
      <Callout tone="warning" title={proof.moved ? t("share.wizard.sourceMovedTitle") : undefined}>
        <p>{proof.moved ? t("share.branches.addMovedAction") : proof.sourceFailure}</p>
        <Button size="sm" disabled={!branch || proof.resolving || proof.authorityWaiting} onClick={recheck}>{t("share.wizard.refreshReview")}</Button>
      </Callout>
    );
  }
  if (branch && (proof.authorityWaiting || proof.resolving)) {
    const text = t(proof.authorityWaiting ? "share.wizard.authorityWaiting" : "share.wizard.reviewPinning");
    return <p className="vnt-share-status" role="status"><Spinner inline label={text} />{text}</p>;
  }
  return null;
}
