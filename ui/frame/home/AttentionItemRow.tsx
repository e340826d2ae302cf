// One attention item: its icon, title, repository, description, age and action.
import { AlertTriangle, Clock, GitMerge, HeartPulse, PenLine } from "lucide-react";
import type { AttentionItem, AttentionKind } from "../../bridge/records";
import { formatRelativeTime } from "../../text";
import { isDoctorTabAvailable } from "../../screens/doctor/sections";
import { navigationStore, useAppData } from "../../stores";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Button } from "../../kit/elements/Button";
import { useText } from "../../kit/TextLookup";

const ICONS: Partial<Record<AttentionKind, typeof Clock>> = {
  conflict: GitMerge, "interrupted-operation": AlertTriangle, "uncommitted-work": PenLine,
  "health-warning": HeartPulse, "recovery-expiring": Clock,
};
// The doctor tab each doctor item opens on.
const DOCTOR_TABS: Partial<Record<AttentionKind, string>> = {
  "health-warning": "overview", "read-failed": "overview", "recovery-expiring": "capsules",
};

export function AttentionItemRow({ item }: { item: AttentionItem }) {
  const t = useText();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === item.repositoryId));
  const Icon = ICONS[item.kind] ?? AlertTriangle;
  const doctorTab = DOCTOR_TABS[item.kind];
  return (
    <li className="vnt-home-attention-item">
      <Icon aria-hidden="true" className="vnt-icon-sm" />
      <div className="vnt-home-attention-text">
        <p className="vnt-home-attention-title">{item.title}</p>
        <p className="vnt-home-muted">{repository?.displayName ?? item.repositoryId} · {formatRelativeTime(item.createdAt, t)}</p>
        <p className="vnt-home-attention-description">{item.description}</p>
      </div>
      {doctorTab
        ? <Button size="sm" disabledReason={isDoctorTabAvailable(doctorTab) ? undefined : t(NOT_AVAILABLE_KEY)}
          onClick={() => navigationStore.getState().navigate({ mode: "doctor", repoId: item.repositoryId, doctorTab })}>{item.actionLabel}</Button>
        : <Button size="sm" onClick={() => navigationStore.getState().navigate({ mode: "work", repoId: item.repositoryId })}>{item.actionLabel}</Button>}
    </li>
  );
}

