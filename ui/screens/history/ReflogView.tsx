// Git's reflog: one row per entry, with the doors into Doctor (not in this version).
import type { ReflogEntry } from "../../bridge/records";
import { Badge } from "../../shell/elements/Badge";
import { Button } from "../../shell/elements/Button";
import { Spinner } from "../../shell/elements/Feedback";
import { useText } from "../../shell/TextLookup";
import { formatRelativeTime } from "../../text";

export function ReflogView({ entries, failure }: { entries: ReflogEntry[] | undefined; failure: string | null }) {
  const t = useText();
  const doctor = t("history.doctorUnavailable");
  return (
    <div className="vnt-reflog">
      <div className="vnt-reflog-note">
        <span>{t("history.reflogNote")}</span>
        <Button size="sm" disabledReason={doctor}>{t("history.openLostWork")}</Button>
        <Button size="sm" disabledReason={doctor}>{t("history.openFlightRecorder")}</Button>
      </div>
      {failure ? <p className="vnt-field-error" role="alert">{failure}</p>
        : !entries ? <Spinner />
        : entries.length === 0 ? <p className="vnt-muted">{t("history.reflogEmpty")}</p>
        : (
          <ul className="vnt-reflog-list" aria-label={t("history.reflogList")}>
            {entries.map((entry) => (
              <li key={entry.selector} className="vnt-reflog-row">
                <span className="vnt-reflog-time">{formatRelativeTime(entry.occurredAt, t)}</span>
                <Badge tone="neutral">{entry.action}</Badge>
                <span className="vnt-reflog-message">{entry.message || entry.selector}</span>
                <span className="vnt-mono vnt-muted">{entry.selector}</span>
              </li>
            ))}
          </ul>
        )}
    </div>
  );
}
