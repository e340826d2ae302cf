// A callout of a tone with an icon, an optional title and its body; danger is announced.
import { CircleCheck, Info, OctagonAlert, Sparkles, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { cx } from "../primitives/classes";
import type { Tone } from "./Badge";

const ICONS = { info: Info, success: CircleCheck, warning: TriangleAlert, danger: OctagonAlert, feature: Sparkles, neutral: Info };

export function Callout({ tone = "info", title, children, className }: {
  tone?: Tone; title?: ReactNode; children: ReactNode; className?: string;
}) {
  const Icon = ICONS[tone];
  return (
    <div className={cx("vnt-callout", `vnt-tone-${tone}`, className)} role={tone === "danger" ? "alert" : undefined}>
      <Icon aria-hidden="true" className="vnt-icon-sm" />
      <div className="vnt-callout-text">
        {title && <p className="vnt-callout-title">{title}</p>}
        <div className="vnt-callout-body">{children}</div>
      </div>
    </div>
  );
}

export function EmptyState({ icon, title, body, actions, className }: {
  icon?: ReactNode; title: ReactNode; body?: ReactNode; actions?: ReactNode; className?: string;
}) {
  return (
    <div className={cx("vnt-empty-state", className)}>
      {icon && <div className="vnt-empty-icon" aria-hidden="true">{icon}</div>}
      <h2 className="vnt-empty-title">{title}</h2>
      {body && <p className="vnt-empty-body">{body}</p>}
      {actions && <div className="vnt-empty-actions">{actions}</div>}
    </div>
  );
}

export function SectionHeader({ title, count, actions }: { title: ReactNode; count?: number; actions?: ReactNode }) {
  return (
    <div className="vnt-section-header">
      <h3 className="vnt-section-title">{title}</h3>
      {count !== undefined && <span className="vnt-count-pill">{count}</span>}
      {actions && <div className="vnt-section-actions">{actions}</div>}
    </div>
  );
}
