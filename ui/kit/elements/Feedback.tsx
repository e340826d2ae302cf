// Small feedback elements: spinner, progress bar, pulsing placeholder block, key hint.
import { cx } from "../primitives/classes";

export function Spinner({ inline = false, label = "Loading…" }: { inline?: boolean; label?: string }) {
  return <span className={cx("vnt-spinner", inline && "vnt-spinner-inline")} role={inline ? undefined : "status"}
    aria-label={inline ? undefined : label} aria-hidden={inline || undefined} />;
}

export const clampProgress = (value: number) => (Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0);

export function ProgressBar({ value, label }: { value: number; label: string }) {
  const shown = clampProgress(value);
  return (
    <div className="vnt-progress" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={shown}>
      <div className="vnt-progress-fill" style={{ width: `${shown}%` }} />
    </div>
  );
}

export function PlaceholderBlock({ className }: { className?: string }) {
  return <div className={cx("vnt-placeholder-block", className)} aria-hidden="true" />;
}

export function KeyHint({ children }: { children: string }) {
  return <kbd className="vnt-key-hint">{children}</kbd>;
}
