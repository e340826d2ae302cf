// A share's Files tab: the share's rules on the tree of its source branch as this clone last
// fetched it, "Refresh source" to fetch that branch again, and an edit of the rules saved
// through the narrowing or widening confirmation. The save carries the rules generation the
// tab started from; a newer one from the service restarts the tab with the stored rules.
import { useCallback, useEffect, useMemo, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ShareSourceReviewSnapshot } from "../../bridge/records";
import { appDataStore, useAppData } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { ruleDifference, scopeChangeTexts, scopeRulesIntent } from "./detail";
import type { ShareDetailTabProps } from "./detailTabProps";
import { branchShortName } from "./list";
import { fetchShareSource } from "./proof";
import { ShareMutationController, type ShareConfirmationRequest } from "./protocol";
import { newShareRequestId } from "./requestIds";
import { ruleDraftFrom, type RuleDraft } from "./rules";
import { scopeTreeStorageKey } from "./scopeRows";
import { ShareEmptyState, ShareLoading } from "./ShareEmptyState";
import { ShareScopeTree } from "./ShareScopeTree";
import { changeReason } from "./useShareSourceProof";

export type ShareScopeTabProps = Pick<ShareDetailTabProps, "accountId" | "orgId" | "repositoryId" | "detail" | "readOnly" | "confirm">;

type Snapshot = { status: "loading" } | { status: "ready"; value: ShareSourceReviewSnapshot } | { status: "failed"; message: string };
type FetchState = { status: "idle" } | { status: "fetching" } | { status: "failed"; message: string };

const TREE_HEIGHT = 460;

export function ShareScopeTab({ accountId, orgId, repositoryId, detail, readOnly, confirm }: ShareScopeTabProps) {
  const t = useText();
  const client = useCoreClient();
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]);
  const linksFailure = useAppData((s) => s.providerLinksReadByRepo[repositoryId]?.error ?? null);
  const [linkReads, setLinkReads] = useState(0);
  useEffect(() => {
    const data = appDataStore.getState();
    if (data.providerLinksByRepo[repositoryId] && linkReads === 0) return;
    data.loadProviderLinks(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId, linkReads]);
  const link = links?.find((candidate) => candidate.providerRepositoryId === detail.providerRepositoryId) ?? null;

  if (!links && linksFailure) {
    return <ShareEmptyState title={t("share.detail.scopeLinksFailed")} help={linksFailure}
      action={<Button onClick={() => setLinkReads((n) => n + 1)}>{t("common.retry")}</Button>} />;
  }
  if (!links) return <ShareLoading label={t("share.detail.loading")} blocks={2} />;
  if (!link) return <ShareEmptyState title={t("share.detail.scopeNoLink")} help={t("share.detail.scopeNoLinkHelp")} />;
  return <ScopeEditor accountId={accountId} orgId={orgId} repositoryId={repositoryId} detail={detail} readOnly={readOnly}
    confirm={confirm} remoteName={link.remoteName} />;
}

function ScopeEditor({ accountId, orgId, repositoryId, detail, readOnly, confirm, remoteName }: ShareScopeTabProps & { remoteName: string }) {
  const t = useText();
  const client = useCoreClient();
  const base = useMemo(() => ruleDraftFrom(detail.rules), [detail.rules]);
  // The generation this tab started from; the frame restarts the tab when it changes.
  const [startGeneration] = useState(detail.latestRulesGeneration);
  const [draft, setDraft] = useState<RuleDraft | null>(base.ok ? base.draft : null);
  const [snapshot, setSnapshot] = useState<Snapshot>({ status: "loading" });
  const [fetching, setFetching] = useState<FetchState>({ status: "idle" });
  const [reads, setReads] = useState(0);

  useEffect(() => {
    let current = true;
    // A re-read keeps the commit on screen until the new answer replaces it.
    setSnapshot((shown) => (shown.status === "ready" ? shown : { status: "loading" }));
    client.getShareSourceReviewSnapshot(orgId, repositoryId, remoteName, detail.sourceBranch).then(
      (value) => { if (current) setSnapshot({ status: "ready", value }); },
      (error: unknown) => { if (current) setSnapshot({ status: "failed", message: describeError(error, t("share.detail.scopeSnapshotFailed")).display }); });
    return () => { current = false; };
  }, [client, orgId, repositoryId, remoteName, detail.sourceBranch, reads, t]);

  // A fetch from anywhere (the page's background fetch, another window) can move the
  // remote-tracking branch: the pinned commit shown is read again, never left stale.
  useEffect(() => client.subscribe("repository-changed", (payload) => {
    if (changeReason(payload).repositoryId === repositoryId) setReads((n) => n + 1);
  }), [client, repositoryId]);

  const refreshSource = useCallback(() => {
    setFetching({ status: "fetching" });
    fetchShareSource(client, repositoryId, remoteName, t("share.detail.scopeRefreshIntent"), t("share.detail.scopeRefreshFailed"),
      () => appDataStore.getState().loadRefs(client, repositoryId, { force: true }), newShareRequestId("share-scope-fetch")).then(
      () => { setFetching({ status: "idle" }); setReads((n) => n + 1); },
      (error: unknown) => setFetching({ status: "failed", message: describeError(error, t("share.detail.scopeRefreshFailed")).display }));
  }, [client, repositoryId, remoteName, t]);

  if (!base.ok || !draft) {
    return <ShareEmptyState title={t("share.detail.scopeRulesUnreadable")} help={t("share.detail.scopeRulesUnreadableHelp")} />;
  }
  if (snapshot.status === "loading") return <ShareLoading label={t("share.detail.loading")} blocks={3} />;
  if (snapshot.status === "failed") {
    return <ShareEmptyState title={t("share.detail.scopeSnapshotFailed")} help={snapshot.message}
      action={<Button onClick={() => setReads((n) => n + 1)}>{t("common.retry")}</Button>} />;
  }

  const difference = ruleDifference(base.draft.rules, draft.rules);
  const save = () => {
    const rules = draft.rules;
    const request: ShareConfirmationRequest = {
      ...scopeChangeTexts(difference, t),
      confirmLabel: t("common.save"),
      controller: new ShareMutationController((requestId) => scopeRulesIntent(requestId, rules, startGeneration),
        (intent) => client.previewShareRules(orgId, detail.id, intent), (request) => client.updateShareRules(orgId, detail.id, request)),
    };
    confirm(request);
  };
  const busy = fetching.status === "fetching";

  return (
    <section className="vnt-share-scope-tab" aria-label={t("share.detail.scopeTitle")}>
      <div className="vnt-share-scope-head">
        <div>
          <h3 className="vnt-share-section-title">{t("share.detail.scopeTitle")}</h3>
          <p className="vnt-share-note">{t("share.detail.scopePinned", { branch: branchShortName(detail.sourceBranch), oid: snapshot.value.sourceOid.slice(0, 7) })}</p>
        </div>
        <div className="vnt-share-scope-actions">
          <Button loading={busy} disabled={busy} onClick={refreshSource}>
            {t(busy ? "share.detail.scopeRefreshing" : "share.detail.scopeRefreshSource")}
          </Button>
          {!readOnly && (
            <>
              <Button disabled={!difference.changed} onClick={() => setDraft(base.draft)}>{t("share.detail.scopeDiscard")}</Button>
              <Button variant="primary" disabled={!difference.changed} onClick={save}>{t("common.save")}</Button>
            </>
          )}
        </div>
      </div>
      {fetching.status === "failed" && <Callout tone="danger">{fetching.message}</Callout>}
      <ShareScopeTree orgId={orgId} repositoryId={repositoryId} sourceOid={snapshot.value.sourceOid} draft={draft} onDraftChange={setDraft}
        storageKey={scopeTreeStorageKey(accountId, orgId, repositoryId)} maxHeight={TREE_HEIGHT} initiallySelectedOnly readOnly={readOnly} />
      <p className="vnt-share-note">{t("share.detail.scopeSemantics")}</p>
    </section>
  );
}
