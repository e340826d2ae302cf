// The comparison bar: the picked base and head, "Compare range", its result or failure.
import { X } from "lucide-react";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { useText } from "../../kit/TextLookup";

export type CompareResult = { kind: "summary"; files: number; additions: number; deletions: number } | { kind: "failed"; text: string };

export function CompareBar({ base, head, busy, result, onRun, onClose }: {
  base: string | null; head: string | null; busy: boolean; result: CompareResult | null; onRun(): void; onClose(): void;
}) {
  const t = useText();
  return (
    <div className="vnt-compare-bar" role="region" aria-label={t("history.compare")}>
      <span className="vnt-compare-title">{t("history.compare")}</span>
      {base ? <Badge tone="info" className="vnt-mono">{base.slice(0, 7)}</Badge> : <Badge tone="outline">{t("history.compareBase")}</Badge>}
      <span aria-hidden="true">...</span>
      {head ? <Badge tone="feature" className="vnt-mono">{head.slice(0, 7)}</Badge> : <Badge tone="outline">{t("history.compareHead")}</Badge>}
      {!(base && head) && <span className="vnt-muted">{t("history.compareHint")}</span>}
      <Button size="sm" variant="primary" disabled={!(base && head)} loading={busy} onClick={() => { if (!busy) onRun(); }}>{t("history.compareRange")}</Button>
      {result?.kind === "summary" && (
        <span className="vnt-compare-result" title={t("history.compareTooltip")} data-testid="compare-result">
          {result.files}{t("history.compareFiles")}<span className="vnt-diff-add">+{result.additions}</span> <span className="vnt-diff-del">−{result.deletions}</span>
        </span>
      )}
      {result?.kind === "failed" && <span className="vnt-field-error" role="alert">{result.text}</span>}
      <Button size="iconSm" variant="ghost" aria-label={t("history.closeComparison")} onClick={onClose}><X aria-hidden="true" className="vnt-icon-sm" /></Button>
    </div>
  );
}
