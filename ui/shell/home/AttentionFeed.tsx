// What needs attention across the catalogue, in three groups by severity.
import { AlertTriangle, Clock, GitMerge, HeartPulse, PenLine } from "lucide-react";
import type { AttentionItem, AttentionKind, AttentionSeverity } from "../../bridge/records";
import { formatRelativeTime } from "../../text";
import { navigationStore, useAppData } from "../../stores";
import { Button } from "../elements/Button";
import { useText } from "../TextLookup";
import { attentionGroups } from "./homeModel";

const GROUP_KEYS: Record<AttentionSeverity, string> = { urgent: "home.attentionUrgent", action: "home.attentionAction", info: "home.attentionInfo" };
const ICONS: Partial<Record<AttentionKind, typeof Clock>> = {
  conflict: GitMerge, "interrupted-operation": AlertTriangle, "uncommitted-work": PenLine,
  "health-warning": HeartPulse, "recovery-expiring": Clock,
};
// No doctor mode in this version: its actions wait for it.
const DOCTOR_KINDS: ReadonlySet<string> = new Set(["health-warning", "recovery-expiring", "read-failed"]);

function Item({ item }: { item: AttentionItem }) {
  const t = useText();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === item.repositoryId));
  const Icon = ICONS[item.kind] ?? AlertTriangle;
  const toDoctor = DOCTOR_KINDS.has(item.kind);
  return (
    <li className="vnt-home-attention-item">
      <Icon aria-hidden="true" className="vnt-icon-sm" />
      <div className="vnt-home-attention-text">
        <p className="vnt-home-attention-title">{item.title}</p>
        <p className="vnt-home-muted">{repository?.displayName ?? item.repositoryId} · {formatRelativeTime(item.createdAt, t)}</p>
        <p className="vnt-home-attention-description">{item.description}</p>
      </div>
      {toDoctor
        ? <Button size="sm" disabledReason={t("intake.doctorUnavailable")}>{item.actionLabel}</Button>
        : <Button size="sm" onClick={() => navigationStore.getState().navigate({ mode: "work", repoId: item.repositoryId })}>{item.actionLabel}</Button>}
    </li>
  );
}

export function AttentionFeed() {
  const t = useText();
  const items = useAppData((s) => s.attention);
  const groups = attentionGroups(items);
  return (
    <section className="vnt-home-section" aria-labelledby="vnt-home-attention">
      <h2 id="vnt-home-attention" className="vnt-home-section-title">
        {t("home.attentionFeed")} <span className="vnt-home-count">{items.length}</span>
      </h2>
      {groups.length === 0 ? <p className="vnt-home-muted">{t("home.noAttention")}</p> : groups.map((group) => (
        <div key={group.severity} className="vnt-home-attention-group">
          <h3 className="vnt-home-group-title">{t(GROUP_KEYS[group.severity])}</h3>
          <ul className="vnt-home-attention-list">{group.items.map((item) => <Item key={item.id} item={item} />)}</ul>
        </div>
      ))}
    </section>
  );
}
