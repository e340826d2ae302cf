// The six recovery sources in their fixed order, available ones with a check; a note the scan
// wrote names its commands in backquotes, drawn as code.
import { Check, Minus } from "lucide-react";
import type { RecoverySourceInfo } from "../../bridge/records";
import { CodeSpans } from "../../kit/elements/CodeSpans";
import { useText } from "../../kit/TextLookup";
import { recoverySourceRows } from "./doctorModel";

export function RecoverySourceList({ sources, label }: { sources: readonly RecoverySourceInfo[]; label: string }) {
  const t = useText();
  return (
    <ul className="vnt-doctor-sources" aria-label={label}>
      {recoverySourceRows(sources).map((row) => (
        <li key={row.source} className={row.available ? "vnt-doctor-source vnt-doctor-source-available" : "vnt-doctor-source"}
          data-available={row.available}>
          {row.available
            ? <Check aria-label="available" role="img" className="vnt-icon-sm vnt-doctor-check" />
            : <Minus aria-label="not available" role="img" className="vnt-icon-sm vnt-muted" />}
          <span className="vnt-doctor-source-text">
            <span className="vnt-doctor-source-label">{t(row.labelKey)}</span>
            <span className="vnt-doctor-source-note">{row.note ? <CodeSpans text={row.note} /> : t(row.noteKey)}</span>
          </span>
        </li>
      ))}
    </ul>
  );
}
