// The share detail's head: name, branch and creation, the sync line that opens Activity, the
// status and mode badges, "Refresh" and "Close"; the clone URL with its copy button and the
// hint for the other branches a clone carries; and the status band below it.
import { useEffect, useState } from "react";
import type { ShareDetail, ShareOperation } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { copyText } from "../../kit/lists/fileLocation";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import { cloneBranchesText, isTerminalDetail, shareSyncSummary, statusBand } from "./detail";
import { branchShortName, shareStatusLabel, shareStatusTone } from "./list";

const MODE_KEYS: Readonly<Record<string, string>> = { "read-only": "share.detail.modeReadOnly", "pr-bridge": "share.detail.modePrBridge" };
const COPIED_FOR_MS = 2000;

export function ShareDetailHeader({ detail, refreshing, onRefresh, onClose, onOpenActivity }: {
  detail: ShareDetail; refreshing: boolean; onRefresh(): void; onClose?(): void; onOpenActivity?(): void;
}) {
  const t = useText();
  const terminal = isTerminalDetail(detail);
  const modeKey = Object.prototype.hasOwnProperty.call(MODE_KEYS, detail.mode) ? MODE_KEYS[detail.mode] : "share.detail.modeReserved";
  return (
    <>
      <header className="vnt-share-detail-head">
        <div className="vnt-share-detail-heading">
          <h2 className="vnt-share-detail-name">{detail.name}</h2>
          <p className="vnt-share-note">
            {t("share.detail.subtitle", { branch: branchShortName(detail.sourceBranch), created: formatDateTime(detail.createdAt) })}
          </p>
          {!terminal && (
            <Button variant="link" size="sm" className="vnt-share-sync-line" onClick={onOpenActivity}
              disabledReason={onOpenActivity ? undefined : t(NOT_AVAILABLE_KEY)}>
              {shareSyncSummary(detail.sync, detail.activeRulesGeneration > 0, t, formatDateTime)}
            </Button>
          )}
        </div>
        <div className="vnt-share-detail-badges">
          <Badge tone={shareStatusTone(detail.status, detail.sync)}>{shareStatusLabel(detail.status, detail.statusDetail, detail.sync, t)}</Badge>
          <Badge tone="outline">{t(modeKey)}</Badge>
          <Button size="sm" loading={refreshing} onClick={onRefresh}>{t("common.refresh")}</Button>
          {onClose && <Button size="sm" onClick={onClose}>{t("common.close")}</Button>}
        </div>
      </header>
      {!terminal && <CloneUrl detail={detail} />}
    </>
  );
}

function CloneUrl({ detail }: { detail: ShareDetail }) {
  const t = useText();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_FOR_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const branches = cloneBranchesText(detail.branches ?? [], t);
  return (
    <div className="vnt-share-clone">
      <div className="vnt-share-clone-row">
        <code className="vnt-share-clone-url" aria-label={t("share.detail.cloneUrlLabel")}>{detail.cloneUrl}</code>
        <Button size="sm" onClick={() => { void copyText(detail.cloneUrl).then(setCopied); }}>
          {t(copied ? "common.copied" : "share.detail.copyCloneUrl")}
        </Button>
      </div>
      {branches && (
        <p className="vnt-share-note">
          {t("share.detail.cloneBranchesHint", { branches, fetch: "git fetch", switch: "git switch <branch>" })}
        </p>
      )}
    </div>
  );
}

export function ShareStatusBand({ detail, pending, onOpenActivity, onToggleRetiredHidden, onRemoveShare, retiredHidden }: {
  detail: ShareDetail; pending: readonly ShareOperation[]; onOpenActivity?(): void; onToggleRetiredHidden?(): void;
  onRemoveShare?(): void; retiredHidden: boolean;
}) {
  const t = useText();
  const band = statusBand(detail, pending, t);
  if (!band) return null;
  return (
    <div className="vnt-share-band" role="status">
      <p className="vnt-share-band-text">{band.text}</p>
      <div className="vnt-share-band-actions">
        {band.kind === "retired" ? (
          <>
            {onToggleRetiredHidden && (
              <Button size="sm" tooltip={t("share.removeRetiredHelp")} onClick={onToggleRetiredHidden}>
                {t(retiredHidden ? "share.restoreRetired" : "share.removeRetired")}
              </Button>
            )}
            {onRemoveShare && <Button size="sm" variant="danger" onClick={onRemoveShare}>{t("share.removeShare")}</Button>}
          </>
        ) : (
          <Button size="sm" onClick={onOpenActivity} disabledReason={onOpenActivity ? undefined : t(NOT_AVAILABLE_KEY)}>
            {t("share.detail.viewActivity")}
          </Button>
        )}
      </div>
    </div>
  );
}
