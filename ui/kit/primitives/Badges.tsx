// The severity, confidence, origin and check-state badges over the tone badge.
import { CircleAlert, CircleCheck, CircleDashed, Info, ShieldQuestion, TriangleAlert } from "lucide-react";
import { translate } from "../../text";
import { Badge } from "../elements/Badge";
import { cx } from "./classes";
import { checkStateLook, confidenceLook, originLook, severityLook, type BadgeIcon, type BadgeLook } from "./badgeLooks";

const ICONS = { info: Info, warning: TriangleAlert, alert: CircleAlert, check: CircleCheck, shield: ShieldQuestion, dashed: CircleDashed };

function LookBadge({ look, label, className }: { look: BadgeLook; label: string; className?: string }) {
  const Icon = look.icon ? ICONS[look.icon as Exclude<BadgeIcon, null>] : null;
  return (
    <Badge tone={look.tone} className={cx(look.strong && "vnt-badge-strong", className)}
      icon={Icon ? <Icon aria-hidden="true" className="vnt-icon-xs" /> : undefined}>{label}</Badge>
  );
}

type Props = { value: string; className?: string };
export const SeverityBadge = ({ value, className }: Props) => <LookBadge look={severityLook(value)} label={value} className={className} />;
export const ConfidenceBadge = ({ value, className }: Props) => <LookBadge look={confidenceLook(value)} label={value} className={className} />;
export const CheckStateBadge = ({ value, className }: Props) => <LookBadge look={checkStateLook(value)} label={value} className={className} />;
export function OriginBadge({ value, className }: Props) {
  const look = originLook(value);
  return <LookBadge look={look} label={translate(look.labelKey ?? "doctor.flightUnknown")} className={className} />;
}
