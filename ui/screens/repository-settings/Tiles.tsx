// The dialog's small pieces: a tile (label, value, hint) and an effective-configuration row.
import type { ReactNode } from "react";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { cx } from "../../kit/primitives/classes";

export function Tile({ label, value, hint, warning = false }: { label: string; value: ReactNode; hint?: ReactNode; warning?: boolean }) {
  return (
    <div className="vnt-repo-settings-tile" role="group" aria-label={label}>
      <p className="vnt-repo-settings-tile-label">{label}</p>
      <p className={cx("vnt-repo-settings-tile-value", warning && "vnt-repo-settings-warning")}>{value}</p>
      {hint && <p className="vnt-repo-settings-tile-hint">{hint}</p>}
    </div>
  );
}

export function ConfigRow({ label, value, note, source, action, onAction, warning = false }: {
  label: string; value: ReactNode; note: string; source?: string; action: string; onAction(): void; warning?: boolean;
}) {
  return (
    <li className="vnt-repo-settings-row" aria-label={label}>
      <div className="vnt-repo-settings-row-text">
        <p className="vnt-repo-settings-row-label">{label}</p>
        <p className={cx("vnt-repo-settings-row-value", warning && "vnt-repo-settings-warning")}>{value}</p>
        <p className="vnt-repo-settings-tile-hint">{note}</p>
      </div>
      {source && <Badge tone="outline">{source}</Badge>}
      <Button size="sm" onClick={onAction} aria-label={`${action}: ${label}`}>{action}</Button>
    </li>
  );
}
