// A share the signed-in user may no longer view: only its state, its enforcement and the two
// controls that still work on it.
import type { OpaqueShare } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import { isTerminalShare, opaqueEnforcementLine, shareStatusLabel, shareStatusTone } from "./list";

export function OpaqueShareRow({ share, onRevoke, onRebind, rebindAvailable, rebindStarting }: {
  share: OpaqueShare; onRevoke(): void; onRebind(): void; rebindAvailable: boolean; rebindStarting: boolean;
}) {
  const t = useText();
  const open = !isTerminalShare(share);
  const revoke = open && share.availableControls.includes("revoke");
  const rebind = open && share.availableControls.includes("rebind-authority");
  return (
    <li className="vnt-share-opaque" aria-label={t("share.opaqueName")}>
      <p className="vnt-share-row-head">
        <span className="vnt-share-row-name">{t("share.opaqueName")}</span>
        <Badge tone={shareStatusTone(share.status, null)}>{shareStatusLabel(share.status, null, null, t)}</Badge>
      </p>
      <p className="vnt-share-note">{t("share.opaqueHelp")}</p>
      <p className="vnt-share-note">{t("share.opaqueCreated", { time: formatDateTime(share.createdAt) })} · {opaqueEnforcementLine(share, t)}</p>
      {rebindStarting && <p className="vnt-share-note" role="status">{t("share.wizard.authorityWaiting")}</p>}
      {(revoke || rebind) && (
        <div className="vnt-share-opaque-actions">
          {revoke && <Button size="sm" variant="danger" onClick={onRevoke}>{t("share.opaqueRevoke")}</Button>}
          {rebind && <Button size="sm" onClick={onRebind} disabled={!rebindAvailable || rebindStarting}>{t("share.opaqueRebind")}</Button>}
        </div>
      )}
    </li>
  );
}
