// Small status marks: the status dot (its tone shown by shape as well as colour, named by its
// label) and the plain dot, which means nothing by itself.
import { cx } from "./classes";

export type StatusTone = "ok" | "warn" | "bad" | "idle";

export function StatusDot({ tone, label, className }: { tone: StatusTone; label: string; className?: string }) {
  return <span role="img" aria-label={label} title={label} className={cx("vnt-status-dot", `vnt-status-dot-${tone}`, className)} />;
}

export function Dot({ colour, className }: { colour: string; className?: string }) {
  return <span aria-hidden="true" className={cx("vnt-dot", className)} style={{ background: colour }} />;
}
