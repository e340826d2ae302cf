// The right-hand side of the share mode for one share: the share read afresh (on start, focus,
// visibility, "Refresh", when one of its tracked changes settles while shown, and after every
// submitted confirmation), its header, the status band, and the five tabs. It owns the one
// confirmation dialog that every tab hands its changes to, and the dialogs the tabs ask for.
import { useCallback, useEffect, useId, useRef, useState } from "react";
import { useStore } from "zustand";
import { describeError } from "../../bridge/errors";
import type { ShareDetail, ShareOperation } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { TabsContent, TabsList, TabsRoot, TabsTrigger } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isTerminalDetail, pendingOperations } from "./detail";
import { SHARE_DETAIL_DIALOGS, SHARE_DETAIL_TABS, dialogAvailable, tabAvailable, tabPanelKey } from "./detailTabs";
import type { ShareDetailDialogId, ShareDetailTabId } from "./detailTabProps";
import { isTerminal, type ShareConfirmationRequest } from "./protocol";
import { ShareActivityBlocks } from "./ShareActivityBlocks";
import { ShareConfirmDialog } from "./ShareConfirmDialog";
import { ShareDetailHeader, ShareStatusBand } from "./ShareDetailHeader";
import { ShareEmptyState, ShareLoading } from "./ShareEmptyState";
import { useReloadCounter } from "./useReloadCounter";
import { shareContextKey, shareOperationTracker, type TrackedShareOperation } from "./tracker";

export interface ShareDetailViewProps {
  accountId: string;
  orgId: string;
  repositoryId: string;
  shareId: string;
  initialTab?: ShareDetailTabId;
  openQuickShareAtStart?: boolean;
  onClose?(): void;
  // A retired share's "Hide on this device" or "Restore to list", and its removal.
  onToggleRetiredHidden?(): void;
  onRemoveShare?(): void;
  retiredHidden?: boolean;
}

type DetailState =
  | { status: "loading" }
  | { status: "ready"; detail: ShareDetail; refreshing: boolean }
  | { status: "failed"; message: string };

const NO_TRACKED: readonly TrackedShareOperation[] = [];

export function ShareDetailView({ accountId, orgId, repositoryId, shareId, initialTab = "scope", openQuickShareAtStart = false,
  onClose, onToggleRetiredHidden, onRemoveShare, retiredHidden = false }: ShareDetailViewProps) {
  const t = useText();
  const client = useCoreClient();
  const [state, setState] = useState<DetailState>({ status: "loading" });
  const [tab, setTab] = useState<ShareDetailTabId>(tabAvailable(initialTab) ? initialTab : "scope");
  const [dialog, setDialog] = useState<ShareDetailDialogId | null>(openQuickShareAtStart ? "quickShare" : null);
  const [confirmation, setConfirmation] = useState<ShareConfirmationRequest | null>(null);
  const context = shareContextKey({ accountId, orgId, shareId });
  const tracked = useStore(shareOperationTracker, (s) => s.byContext[context]) ?? NO_TRACKED;
  const reloads = useReloadCounter();
  const reads = useRef(0);
  const reasonId = useId();

  const read = useCallback(() => {
    const seq = ++reads.current;
    setState((current) => (current.status === "ready" ? { ...current, refreshing: true } : current));
    client.getShare(orgId, shareId).then((detail) => {
      if (seq === reads.current) setState({ status: "ready", detail, refreshing: false });
    }, (error: unknown) => {
      if (seq === reads.current) setState({ status: "failed", message: describeError(error, t("share.detail.loadFailed")).display });
    });
  }, [client, orgId, shareId, t]);
  useEffect(() => { read(); }, [read, reloads]);

  // A tracked change that settles while the view is shown reads the share again, once.
  const settled = useRef<Set<string> | null>(null);
  useEffect(() => {
    const terminal = tracked.filter((entry) => isTerminal(entry.operation)).map((entry) => entry.operation.id);
    if (settled.current === null) {
      settled.current = new Set(terminal);
      return;
    }
    const fresh = terminal.filter((id) => !settled.current?.has(id));
    if (fresh.length === 0) return;
    for (const id of fresh) settled.current.add(id);
    read();
  }, [tracked, read]);

  const submitted = (request: ShareConfirmationRequest, operation: ShareOperation) => {
    setConfirmation(null);
    setDialog(null);
    shareOperationTracker.getState().record(context, operation);
    read();
    request.onSubmitted?.(operation);
  };
  const openTab = useCallback((id: ShareDetailTabId) => { if (tabAvailable(id)) setTab(id); }, []);
  const openDialog = useCallback((id: ShareDetailDialogId) => { if (dialogAvailable(id)) setDialog(id); }, []);

  if (state.status === "loading") return <ShareLoading label={t("share.detail.loading")} blocks={4} />;
  if (state.status === "failed") {
    return <ShareEmptyState title={t("share.detail.loadFailed")} help={state.message} action={<Button onClick={read}>{t("common.retry")}</Button>} />;
  }

  const { detail, refreshing } = state;
  const terminal = isTerminalDetail(detail);
  const pending = pendingOperations(tracked);
  const activityBlocks = <ShareActivityBlocks detail={detail} tracked={tracked} context={context} openTab={openTab} />;
  const notAvailable = t(NOT_AVAILABLE_KEY);
  const shownDialog = !terminal && dialog ? SHARE_DETAIL_DIALOGS.find((entry) => entry.id === dialog)?.Dialog ?? null : null;

  return (
    <div className="vnt-share-detail-view">
      <ShareDetailHeader detail={detail} refreshing={refreshing} onRefresh={read} onClose={onClose}
        onOpenActivity={tabAvailable("activity") ? () => setTab("activity") : undefined} />
      <ShareStatusBand detail={detail} pending={pending} onOpenActivity={tabAvailable("activity") ? () => setTab("activity") : undefined}
        onToggleRetiredHidden={onToggleRetiredHidden} onRemoveShare={onRemoveShare} retiredHidden={retiredHidden} />
      <TabsRoot className="vnt-share-detail-tabs" value={tab} onValueChange={(value) => openTab(value as ShareDetailTabId)}>
        <TabsList aria-label={t("share.detail.tabsLabel")}>
          {SHARE_DETAIL_TABS.map((entry) => {
            const label = t(entry.labelKey);
            if (entry.Panel) return <TabsTrigger key={entry.id} value={entry.id}>{label}</TabsTrigger>;
            // Kept reachable by the arrow keys so that its reason can be read.
            return (
              <Tooltip key={entry.id} content={notAvailable}>
                <TabsTrigger value={entry.id} aria-disabled="true" aria-describedby={reasonId}
                  className="vnt-tabs-trigger-blocked">{label}</TabsTrigger>
              </Tooltip>
            );
          })}
        </TabsList>
        <span id={reasonId} className="vnt-visually-hidden">{notAvailable}</span>
        {SHARE_DETAIL_TABS.map((entry) => {
          const { id, Panel, readOnlyWhenTerminal } = entry;
          return (
          <TabsContent key={id} value={id} className="vnt-share-detail-panel">
            {id === tab && Panel && (
              <Panel key={tabPanelKey(entry, detail)} accountId={accountId} orgId={orgId} repositoryId={repositoryId}
                detail={detail} terminal={terminal} readOnly={terminal && readOnlyWhenTerminal} confirm={setConfirmation}
                openTab={openTab} tabAvailable={tabAvailable} openDialog={openDialog} tracked={tracked} activityBlocks={activityBlocks} reload={read} />
            )}
          </TabsContent>
          );
        })}
      </TabsRoot>
      {shownDialog && (() => {
        const Dialog = shownDialog;
        return <Dialog open={!confirmation} accountId={accountId} orgId={orgId} repositoryId={repositoryId} detail={detail}
          confirm={setConfirmation} onClose={() => setDialog(null)} />;
      })()}
      {confirmation && <ShareConfirmDialog request={confirmation} onCancel={() => setConfirmation(null)}
        onSubmitted={(operation) => submitted(confirmation, operation)} />}
    </div>
  );
}
