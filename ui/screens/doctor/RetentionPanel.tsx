// How many events the timeline keeps per repository: a range from 20 to 5,000, saved only when
// changed, locked when a policy sets it.
import { memo, useId, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { SettingsGroupRecord } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { RETENTION_MAX, RETENTION_MIN, retentionEntry } from "./recovery";
import { useSurface } from "./Surface";

// Not drawn again when the timeline above it is (a switched origin filter).
export const RetentionPanel = memo(function RetentionPanel({ recorded }: { recorded: number | undefined }) {
  const t = useText();
  const client = useCoreClient();
  const settings = useSurface(() => client.getSettings() as Promise<SettingsGroupRecord[]>, "settings");
  const [pending, setPending] = useState<number | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const rangeId = useId();

  if (settings.error) return <Callout tone="warning">{settings.error}</Callout>;
  const entry = settings.data ? retentionEntry(settings.data) : null;
  if (!entry) return null;
  const stored = entry.value;
  const value = pending ?? stored;
  const canSave = !entry.locked && pending !== null && pending !== stored && !saving;

  const save = async () => {
    if (pending === null) return;
    setSaving(true);
    setError(null);
    try {
      await client.writeSettings([{ groupId: "safety", key: "flightRetentionEvents", value: String(pending) }]);
      setSaved(pending);
      setPending(null);
      settings.reload();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };
  return (
    <section className="vnt-doctor-card" aria-label={t("doctor.surface.flight.retentionTitle")}>
      <div className="vnt-doctor-card-head">
        <h3 className="vnt-doctor-card-title vnt-doctor-grow">{t("doctor.surface.flight.retentionTitle")}</h3>
        {recorded !== undefined && <span className="vnt-muted">{t("doctor.surface.flight.retentionRecorded", { count: recorded })}</span>}
      </div>
      <p>{t("doctor.surface.flight.retentionBody", { budget: stored })}</p>
      <p className="vnt-muted">{t("doctor.surface.flight.retentionExempt")}</p>
      <div className="vnt-doctor-range">
        <label htmlFor={rangeId}>{t("doctor.surface.flight.retentionLabel")}</label>
        <input id={rangeId} type="range" min={RETENTION_MIN} max={RETENTION_MAX} step={1} value={value} disabled={entry.locked || saving}
          aria-valuetext={String(value)}
          onChange={(e) => { setPending(Number(e.target.value)); setSaved(null); setError(null); }} />
        <output htmlFor={rangeId} className="vnt-mono" aria-live="polite">{value}</output>
        <span className="vnt-muted">{t("doctor.surface.flight.retentionRange")}</span>
        {entry.locked && <span className="vnt-doctor-warning-text">{t("doctor.surface.flight.retentionLocked")}</span>}
        <Button size="sm" variant="primary" disabled={!canSave} loading={saving} onClick={() => void save()}>
          {t("doctor.surface.flight.retentionSave")}</Button>
      </div>
      {saved !== null && <Callout tone="success">{t("doctor.surface.flight.retentionSaved", { budget: saved })}</Callout>}
      {error && <Callout tone="danger">{error}</Callout>}
    </section>
  );
});
