// One capsule: what it is and holds, how long it is kept, and the way to restore from it.
import { Pin, PinOff } from "lucide-react";
import type { Capsule } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { useText } from "../../kit/TextLookup";
import { useNavigation } from "../../stores";
import { formatBytes, formatRelativeTime } from "../../text";
import { CAPSULE_TYPE_TONES, domainShortKey, integrityLook, retentionText } from "./recovery";

export function CapsuleCard({ capsule, pinning, onPin, onRestore, restoreBlocked }: {
  capsule: Capsule; pinning: boolean; onPin(): void; onRestore(): void;
  // Why restoring is not offered now (Safe Mode), if it is not.
  restoreBlocked?: string;
}) {
  const t = useText();
  const expert = useNavigation((s) => s.expertMode);
  const integrity = integrityLook(capsule.integrity);
  const retention = retentionText(capsule, Date.now());
  const meta = [
    capsule.createdBy ? t(`doctor.surface.capsules.createdBy.${capsule.createdBy}`) : null,
    formatRelativeTime(capsule.createdAt, t),
    capsule.sizeBytes !== undefined ? formatBytes(capsule.sizeBytes) : null,
  ].filter((part): part is string => !!part);
  return (
    <li className="vnt-doctor-card vnt-doctor-capsule" aria-label={capsule.label} data-capsule-id={capsule.id}>
      <div className="vnt-doctor-card-head">
        <div className="vnt-doctor-badges vnt-doctor-grow">
          <Badge tone={CAPSULE_TYPE_TONES[capsule.type] ?? "neutral"}>{t(`doctor.surface.capsules.types.${capsule.type}.label`)}</Badge>
          <Badge tone={integrity.tone}>{t(integrity.key)}</Badge>
        </div>
        <Button variant="ghost" size="iconSm" aria-label={t("doctor.capsulePin")} aria-pressed={capsule.pinned} disabled={pinning}
          tooltip={t("doctor.capsulePin")} onClick={onPin}>
          {capsule.pinned ? <Pin aria-hidden="true" className="vnt-icon-sm" /> : <PinOff aria-hidden="true" className="vnt-icon-sm vnt-muted" />}
        </Button>
      </div>
      <h3 className="vnt-doctor-card-title">{capsule.label}</h3>
      <p className="vnt-muted">{meta.join(" · ")}</p>
      {(capsule.domains ?? []).length > 0 && (
        <div className="vnt-doctor-badges">
          {(capsule.domains ?? []).map((d) => <Badge key={d} tone="outline" className="vnt-mono">{t(domainShortKey(d))}</Badge>)}
        </div>
      )}
      <dl className="vnt-doctor-facts">
        {capsule.headRef && <><dt>{t("doctor.surface.capsules.head")}</dt><dd className="vnt-mono">{capsule.headRef}</dd></>}
        <dt>{t("doctor.surface.capsules.retention")}</dt>
        <dd className={retention.warning ? "vnt-doctor-warning-text" : undefined} data-retention>
          {t(retention.key, { time: retention.time })}
        </dd>
        {expert && capsule.checksum && <><dt>{t("doctor.surface.capsules.checksum")}</dt><dd className="vnt-mono vnt-doctor-break">{capsule.checksum}</dd></>}
      </dl>
      <div><Button size="sm" disabledReason={restoreBlocked} onClick={onRestore}>{t("doctor.capsuleRestore")}</Button></div>
    </li>
  );
}
