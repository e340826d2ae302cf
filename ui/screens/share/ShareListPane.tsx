// The shares of one repository for one account and organisation: the list read on start, on
// refresh, focus, visibility and whenever a tracked change settles; the rows with their menus,
// opaque shares with revoke and rebind, retired shares hidden on this device or removed; and
// on the right the selected share. Every change the list makes is confirmed in the one dialog
// and then followed by the tracker.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { describeError } from "../../bridge/errors";
import type { OpaqueShare, Share, ShareListEntry, ShareOperation } from "../../bridge/records";
import { navigationStore, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { showToast } from "../../kit/elements/toastStore";
import { copyText } from "../../kit/lists/fileLocation";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { useElementSize } from "../history/useElementSize";
import type { ShareDetailTabId } from "./detailTabProps";
import { dialogAvailable, tabAvailable } from "./detailTabs";
import { listContextKey, selectedShareId, shownShares, type RowAction } from "./list";
import { OpaqueShareRow } from "./OpaqueShareRow";
import { shareListPreferences } from "./preferences";
import { ShareMutationController, type ShareConfirmationRequest } from "./protocol";
import { ShareConfirmDialog } from "./ShareConfirmDialog";
import { ShareDetailView } from "./ShareDetailView";
import { ShareEmptyState, ShareLoading } from "./ShareEmptyState";
import { SHARE_ROW_HEIGHT, ShareRow } from "./ShareRow";
import { shareContextKey, shareOperationTracker } from "./tracker";
import { useOpaqueRebind } from "./useOpaqueRebind";
import { useReloadCounter } from "./useReloadCounter";

type ListState =
  | { status: "loading" }
  | { status: "ready"; entries: ShareListEntry[]; refreshing: boolean }
  | { status: "failed"; message: string };

// The row actions that open the detail on a part that is not in this version yet.
const unavailableActions = (): ReadonlySet<RowAction> => new Set<RowAction>([
  ...(dialogAvailable("quickShare") ? [] : ["quickShare" as const]), ...(tabAvailable("settings") ? [] : ["revoke" as const])]);
const REVOKE_BOUNDS = ["boundNewOperations", "boundStartWindow", "boundInFlightRead", "boundInFlightPush", "boundTokens",
  "boundRetention", "boundNoRecall"].map((key) => `share.detail.${key}`);

export interface ShareListPaneProps { accountId: string; orgId: string; repositoryId: string }

export function ShareListPane({ accountId, orgId, repositoryId }: ShareListPaneProps) {
  const t = useText();
  const client = useCoreClient();
  const [list, setList] = useState<ListState>({ status: "loading" });
  const [showHidden, setShowHidden] = useState(false);
  const [chosen, setChosen] = useState<string | null>(null);
  // How the detail opens: each opening is a new view.
  const [opening, setOpening] = useState<{ seq: number; tab: ShareDetailTabId; quickShare: boolean }>({ seq: 0, tab: "scope", quickShare: false });
  const [confirmation, setConfirmation] = useState<ShareConfirmationRequest | null>(null);
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]);
  const connections = useAppData((s) => s.providerConnections);
  const notice = useNavigation((s) => s.shareCreationNotice);
  const context = listContextKey(accountId, orgId, repositoryId);
  const hiddenIds = useStore(shareListPreferences, (s) => s.removedByContext[context]);
  const settledSeq = useStore(shareOperationTracker, (s) => s.settledSeq);
  const reloads = useReloadCounter();
  const reads = useRef(0);

  const read = useCallback(() => {
    const seq = ++reads.current;
    setList((state) => (state.status === "ready" ? { ...state, refreshing: true } : state));
    client.listShares(accountId, orgId, repositoryId).then((entries) => {
      if (seq !== reads.current) return;
      setList({ status: "ready", entries, refreshing: false });
      const pending = navigationStore.getState().shareCreationNotice;
      if (pending && pending.accountId === accountId && pending.orgId === orgId && pending.repositoryId === repositoryId) {
        if (typeof pending.shareId === "string") setChosen(pending.shareId);
        navigationStore.getState().clearShareCreation(pending.nonce);
      }
    }, (error: unknown) => {
      if (seq !== reads.current) return;
      setList((state) => (state.status === "ready" ? { ...state, refreshing: false }
        : { status: "failed", message: describeError(error, t("share.offline")).display }));
    });
  }, [client, accountId, orgId, repositoryId, t]);
  useEffect(() => { read(); }, [read, reloads, settledSeq]);
  // A share created from this list's context: read again, so that it can be selected.
  const createdHere = notice && notice.accountId === accountId && notice.orgId === orgId && notice.repositoryId === repositoryId
    ? notice.nonce : null;
  const started = useRef(false);
  useEffect(() => {
    if (started.current && createdHere) read();
    started.current = true;
  }, [createdHere, read]);

  const rebind = useOpaqueRebind({ accountId, orgId, repositoryId, links: links ?? [], connections, onReady: setConfirmation });

  const entries = list.status === "ready" ? list.entries : [];
  const shown = useMemo(() => shownShares(entries, hiddenIds ?? [], showHidden), [entries, hiddenIds, showHidden]);
  const selectedId = selectedShareId(shown.full, chosen);
  const selected = shown.full.find((share) => share.id === selectedId) ?? null;

  const submitted = (request: ShareConfirmationRequest, operation: ShareOperation) => {
    setConfirmation(null);
    shareOperationTracker.getState().record(shareContextKey({ accountId, orgId, shareId: operation.shareId ?? "" }), operation);
    read();
    request.onSubmitted?.(operation);
  };

  const removeRetired = (share: Share) => setConfirmation({
    title: t("share.removeTitle", { name: share.name }),
    summary: t("share.removeSummary", { address: share.slug }),
    consequences: [t("share.removeEffectList"), t("share.removeEffectAddress", { address: share.slug }), t("share.removeEffectClones"),
      t("share.removeEffectHistory")],
    confirmLabel: t("share.removeShare"),
    requestIdPrefix: "share-remove",
    controller: new ShareMutationController((requestId) => ({ requestId, removeRetired: true }),
      (intent) => client.previewDeleteShare(orgId, share.id, intent), (request) => client.deleteShare(orgId, share.id, request)),
    onSubmitted: () => showToast(t("share.removedToast", { name: share.name, address: share.slug }), { tone: "success" }),
  });

  const revokeOpaque = (share: OpaqueShare) => setConfirmation({
    title: t("share.opaqueRevokeTitle"),
    summary: t("share.opaqueRevokeSummary"),
    consequences: REVOKE_BOUNDS.map((key) => t(key)),
    typedConfirmation: { label: t("share.opaqueRevokeTypedLabel"), expected: "REVOKE" },
    confirmLabel: t("share.detail.settingsRevoke"),
    requestIdPrefix: "share-opaque-revoke",
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewRevokeShare(orgId, share.id, intent), (request) => client.revokeShare(orgId, share.id, request)),
  });

  const open = (id: string, tab: ShareDetailTabId = "scope", quickShare = false) => {
    setChosen(id);
    setOpening((last) => ({ seq: last.seq + 1, tab, quickShare }));
  };
  const act = (share: Share, action: RowAction) => {
    switch (action) {
      case "open": open(share.id); break;
      case "quickShare": open(share.id, "recipients", true); break;
      case "revoke": open(share.id, "settings"); break;
      case "copyCloneUrl": copyText(share.cloneUrl); break;
      case "toggleHidden":
        shareListPreferences.getState().toggleHidden(context, share.id);
        setShowHidden(false);
        break;
      case "remove": removeRetired(share); break;
      default: break;
    }
  };

  const createButton = <Button variant="primary"
    onClick={() => navigationStore.getState().openShareWizard({ accountId, orgId, repositoryId })}>{t("share.createShare")}</Button>;
  const hiddenToggle = shown.hiddenCount > 0 && (
    <Button variant="link" aria-pressed={showHidden} onClick={() => setShowHidden((on) => !on)}>
      {showHidden ? t("share.hideRetiredAgain") : t("share.showHiddenRetired", { count: shown.hiddenCount })}
    </Button>
  );
  const refreshing = list.status === "ready" && list.refreshing;

  let body;
  if (links && links.length === 0) {
    body = <ShareEmptyState title={t("share.noProviderLink")} help={t("share.noProviderLinkHelp")} />;
  } else if (list.status === "loading") {
    body = <ShareLoading label={t("share.loading")} blocks={3} />;
  } else if (list.status === "failed") {
    body = <ShareEmptyState title={t("share.listFailed")} help={list.message} action={<Button onClick={read}>{t("common.retry")}</Button>} />;
  } else if (shown.full.length === 0 && shown.opaque.length === 0) {
    const hidden = shown.hiddenCount > 0;
    body = <ShareEmptyState title={t(hidden ? "share.hiddenRetiredEmpty" : "share.noShares")}
      help={t(hidden ? "share.hiddenRetiredHelp" : "share.noSharesHelp")}
      action={<>{createButton}{hiddenToggle}<Button loading={refreshing} onClick={read}>{t("share.listRefresh")}</Button></>} />;
  } else {
    const count = shown.full.length + shown.opaque.length;
    body = (
      <div className="vnt-share-pane">
        <nav className="vnt-share-nav" aria-label={t("share.listHeading")}>
          <div className="vnt-share-nav-head">
            <h2 className="vnt-share-nav-title">{t("share.listCount", { count })}</h2>
            <Button variant="ghost" size="iconSm" aria-label={t("share.listRefresh")} tooltip={t("share.listRefresh")} loading={refreshing} onClick={read}>
              {!refreshing && <RefreshCw aria-hidden="true" className="vnt-icon-sm" />}
            </Button>
            {createButton}
          </div>
          {hiddenToggle && (
            <div className="vnt-share-hidden-toggle">
              {hiddenToggle}
              {showHidden && <p className="vnt-share-note">{t("share.hiddenRetiredHelp")}</p>}
            </div>
          )}
          <ShareRows shares={shown.full} selectedId={selectedId} hiddenIds={hiddenIds ?? []} onSelect={(id) => open(id)} onAction={act} />
          {shown.opaque.length > 0 && (
            <ul className="vnt-share-opaque-list">
              {shown.opaque.map((share) => (
                <OpaqueShareRow key={share.id} share={share} onRevoke={() => revokeOpaque(share)} onRebind={() => rebind.start(share)}
                  rebindAvailable={rebind.available} rebindStarting={rebind.starting === share.id} />
              ))}
            </ul>
          )}
          {rebind.failure && <p className="vnt-field-error" role="alert">{rebind.failure}</p>}
          {shown.opaque.length > 0 && !rebind.available && <p className="vnt-share-note">{t("share.opaqueRebindHelp")}</p>}
        </nav>
        <section className="vnt-share-detail" aria-label={selected?.name ?? t("share.opaqueName")}>
          {selected ? (
            <ShareDetailView key={`${selected.id}:${opening.seq}`} accountId={accountId} orgId={orgId} repositoryId={repositoryId}
              shareId={selected.id} initialTab={opening.tab} openQuickShareAtStart={opening.quickShare}
              retiredHidden={(hiddenIds ?? []).includes(selected.id)} onRemoveShare={() => removeRetired(selected)}
              onToggleRetiredHidden={() => act(selected, "toggleHidden")} />
          ) : <ShareEmptyState title={t("share.opaqueName")} help={t("share.opaqueHelp")} />}
        </section>
      </div>
    );
  }
  return (
    <>
      {body}
      {confirmation && <ShareConfirmDialog request={confirmation} onCancel={() => setConfirmation(null)}
        onSubmitted={(operation) => submitted(confirmation, operation)} />}
    </>
  );
}

// The full shares, virtualised in the height the column leaves them.
function ShareRows({ shares, selectedId, hiddenIds, onSelect, onAction }: {
  shares: readonly Share[]; selectedId: string | null; hiddenIds: readonly string[]; onSelect(id: string): void;
  onAction(share: Share, action: RowAction): void;
}) {
  const t = useText();
  const [box, size] = useElementSize<HTMLDivElement>();
  const unavailable = useMemo(unavailableActions, []);
  return (
    <div ref={box} className="vnt-share-rows">
      {shares.length > 0 && (
        <VirtualList count={shares.length} rowHeight={SHARE_ROW_HEIGHT} maxHeight={Math.max(size.height, SHARE_ROW_HEIGHT)}
          ariaLabel={t("share.listHeading")} itemKey={(i) => shares[i].id} onActivate={(i) => onSelect(shares[i].id)}
          renderRow={(i, current) => {
            const share = shares[i];
            return <ShareRow share={share} selected={share.id === selectedId} current={current} hidden={hiddenIds.includes(share.id)}
              unavailable={unavailable} onAction={(action) => onAction(share, action)} />;
          }} />
      )}
    </div>
  );
}
