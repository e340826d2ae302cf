// Pills of a tone, and the risk and health badges drawn from them.
import { Ban, CircleCheck, Info, OctagonAlert, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import type { HealthReport } from "../../bridge/records";
import { translate } from "../../text";
import { cx } from "../primitives/classes";
import { shownHealth, type HealthShape } from "./health";

export type Tone = "info" | "success" | "warning" | "danger" | "feature" | "neutral";
export type BadgeTone = Tone | "accent" | "outline";

export function Badge({ tone = "neutral", icon, children, className, title, "aria-description": description }: {
  tone?: BadgeTone; icon?: ReactNode; children: ReactNode; className?: string; title?: string; "aria-description"?: string;
}) {
  return <span className={cx("vnt-badge", `vnt-tone-${tone}`, className)} title={title} aria-description={description}>{icon}{children}</span>;
}

export type RiskLevel = "informational" | "safe" | "caution" | "destructive" | "blocked";

export const RISK_BADGES: Readonly<Record<RiskLevel, { tone: BadgeTone; Icon: typeof Info }>> = {
  informational: { tone: "info", Icon: Info },
  safe: { tone: "success", Icon: CircleCheck },
  caution: { tone: "warning", Icon: TriangleAlert },
  destructive: { tone: "danger", Icon: OctagonAlert },
  blocked: { tone: "neutral", Icon: Ban },
};

export function RiskBadge({ level }: { level: RiskLevel }) {
  const { tone, Icon } = RISK_BADGES[level];
  return <Badge tone={tone} icon={<Icon aria-hidden="true" className="vnt-icon-xs" />}>{translate(`risk.${level}`)}</Badge>;
}

export type HealthStatus = HealthReport["status"];


export const HEALTH_TONES: Readonly<Record<HealthStatus, BadgeTone>> = {
  healthy: "success", attention: "warning", damaged: "danger", "recovery-required": "accent", unknown: "neutral",
};

export function HealthBadge({ report }: { report: HealthShape }) {
  const { status, notes } = shownHealth(report);
  const description = notes > 0 ? translate("health.infoOnly", { count: notes }) : undefined;
  return (
    <Badge tone={HEALTH_TONES[status]} icon={<span aria-hidden="true" className="vnt-badge-dot" />} title={description}
      aria-description={description}>
      {translate(`health.${status}`)}
    </Badge>
  );
}
