// Git's reflog: one row per entry, with the doors into the doctor's lost work and flight recorder.
import type { ReflogEntry } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Spinner } from "../../kit/elements/Feedback";
import { isModeAvailable } from "../../kit/modes";
import { useText } from "../../kit/TextLookup";
import { navigationStore } from "../../stores";
import { formatRelativeTime } from "../../text";

export function ReflogView({ entries, failure }: { entries: ReflogEntry[] | undefined; failure: string | null }) {
  const t = useText();
  const doctor = isModeAvailable("doctor") ? undefined : t("history.doctorUnavailable");
  const open = (doctorTab: string) => navigationStore.getState().navigate({ mode: "doctor", doctorTab });
  return (
    <div className="vnt-reflog">
      <div className="vnt-reflog-note">
        <span>{t("history.reflogNote")}</span>
        <Button size="sm" disabledReason={doctor} onClick={() => open("lost-work")}>{t("history.openLostWork")}</Button>
        <Button size="sm" disabledReason={doctor} onClick={() => open("flight-recorder")}>{t("history.openFlightRecorder")}</Button>
      </div>
      {failure && <p className="vnt-field-error" role="alert">{failure}</p>}
      {/* A failed newer read leaves what an earlier one listed, marked by the line above. */}
      {!entries ? (!failure && <Spinner />)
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
