// A share's Branches tab: the branches it serves with their state, the way to add another
// (or why not yet), and removal, withdrawn or rebuilt, through the detail's confirmation.
import type { ShareBranch } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { showToast } from "../../kit/elements/toastStore";
import { VirtualList } from "../../kit/lists/VirtualList";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { ADD_BLOCKED_TEXTS, addBlockedReason, branchServingState, HEADS, removalTexts, removalToast, SERVING_BADGES, withoutHeads } from "./branches";
import type { ShareDetailTabProps } from "./detailTabProps";
import { ShareMutationController } from "./protocol";
import { shareSyncSummary } from "./detail";
import { rowControlKeys } from "./rowControls";

const BRANCH_ROW_HEIGHT = 76;
const BRANCHES_MAX_HEIGHT = 560;

// "Add branch" opens the branch-add dialog.
export type ShareBranchesTabProps = Pick<ShareDetailTabProps, "orgId" | "detail" | "terminal" | "confirm" | "openDialog">;

export function ShareBranchesTab({ orgId, detail, terminal, confirm, openDialog }: ShareBranchesTabProps) {
  const t = useText();
  const client = useCoreClient();
  const blocked = addBlockedReason(detail);
  const blockedId = `vnt-share-branch-blocked-${detail.id}`;

  const remove = (branch: ShareBranch) => confirm({
    ...removalTexts(branch, detail, t),
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewShareBranchRemove(orgId, detail.id, branch.id, intent),
      (request) => client.removeShareBranch(orgId, detail.id, branch.id, request)),
    onSubmitted: (operation) => showToast(removalToast(operation, branch.name, t), { tone: operation.state === "succeeded" ? "success" : "neutral" }),
  });

  return (
    <div className="vnt-share-branches-tab">
      <div className="vnt-share-tab-row">
        <div>
          <h3 className="vnt-share-section-title">{t("share.branches.heading")}</h3>
          <p className="vnt-share-note">{t("share.branches.help")}</p>
          {!terminal && blocked && <p id={blockedId} className="vnt-share-note">{t(ADD_BLOCKED_TEXTS[blocked])}</p>}
        </div>
        {!terminal && (
          <Button variant="primary" disabled={!!blocked} aria-describedby={blocked ? blockedId : undefined} onClick={() => openDialog("branchAdd")}>
            {t("share.branches.add")}
          </Button>
        )}
      </div>
      {detail.branches.length === 0 ? <p className="vnt-share-box">{t("share.branches.none")}</p> : (
        <VirtualList className="vnt-share-branches" ariaLabel={t("share.branches.heading")} count={detail.branches.length}
          rowHeight={BRANCH_ROW_HEIGHT} maxHeight={BRANCHES_MAX_HEIGHT} itemKey={(i) => detail.branches[i].id} onRowKeyDown={rowControlKeys}
          renderRow={(i) => <BranchItem branch={detail.branches[i]} terminal={terminal} onRemove={remove} />} />
      )}
      {!terminal && (
        <p className="vnt-share-note">{t("share.branches.switchHelp", { fetch: "git fetch", switch: "git switch <branch>" })}</p>
      )}
    </div>
  );
}

function BranchItem({ branch, terminal, onRemove }: { branch: ShareBranch; terminal: boolean; onRemove(branch: ShareBranch): void }) {
  const t = useText();
  const badge = SERVING_BADGES[branchServingState(branch)];
  const fromOther = branch.sourceBranch !== HEADS + branch.name;
  return (
    <div className="vnt-share-branch">
      <div className="vnt-share-branch-head">
        <span className="vnt-share-path vnt-share-branch-name">{branch.name}</span>
        {branch.primary && (
          <Tooltip content={t("share.branches.primaryHelp")}>
            <span tabIndex={0} className="vnt-share-badge-focus"><Badge tone="outline">{t("share.branches.primary")}</Badge></span>
          </Tooltip>
        )}
        <Badge tone={badge.tone}>{t(badge.key)}</Badge>
        {!branch.primary && !terminal && (
          <Button size="sm" variant="danger" className="vnt-share-branch-remove" aria-label={t("share.branches.removeLabel", { branch: branch.name })}
            onClick={() => onRemove(branch)}>{t("share.branches.remove")}</Button>
        )}
      </div>
      {fromOther && <p className="vnt-share-note">{t("share.branches.sourceRef", { branch: withoutHeads(branch.sourceBranch) })}</p>}
      {!terminal && (
        <p className="vnt-share-note">
          {shareSyncSummary(branch.sync, !!(branch.activatedAt || branch.sync.lastSyncedAt), t, (time) => formatRelativeTime(time, t))}
        </p>
      )}
    </div>
  );
}
