// The flight recorder: the repository's timeline by origin, single domains restored from an
// event, interrupted operations resumed or rolled back, two events' state hashes side by side,
// and the retention budget.
import { useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { FlightEvent, HealthReport } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { FlightEventItem, type EventMessage, type FlightEventActions } from "./FlightEventItem";
import {
  ORIGINS, filterByOrigin, originCounts, restoreFailure, resumableEvent, resumeState, toggleCompared, type OriginFilter,
} from "./recovery";
import { Paged } from "./Paged";
import { RetentionPanel } from "./RetentionPanel";
import { SurfaceFailed } from "./SurfaceFailed";
import { SurfaceFrame, SurfaceSkeleton } from "./Surface";

const ORIGIN_LABELS: Readonly<Record<OriginFilter, string>> = {
  all: "doctor.flightFilterAll", app: "doctor.flightApp", external: "doctor.flightExternal", agent: "doctor.flightAgent",
  provider: "doctor.flightProvider", unknown: "doctor.flightUnknown",
};

const eventKey = (event: FlightEvent) => event.id;

// More cards than a tall window shows: what a first answer or a switched filter draws at once.
const FIRST_DRAWN = 20;

export function FlightRecorderTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const events = useAppData((s) => s.flightByRepo[repositoryId]);
  const settledEvents = useDeferredValue(events);
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  const recorder = useAppData((s) => s.flightStateReadByRepo[repositoryId]);
  const readError = useAppData((s) => s.flightReadByRepo[repositoryId]?.error ?? null);
  const [attempt, setAttempt] = useState(0);
  const [filter, setFilter] = useState<OriginFilter>("all");
  // The first answer and a switched filter draw the cards in view in their own frame, and the
  // rest of the page in the render that follows (dropped if the filter is switched again
  // meanwhile). A timeline read again keeps its whole page, and the focus in it.
  const settledFilter = useDeferredValue(filter);
  const [comparing, setComparing] = useState(false);
  const [compared, setCompared] = useState<string[]>([]);
  const [messages, setMessages] = useState<Readonly<Record<string, EventMessage>>>({});
  const [busy, setBusy] = useState<string | null>(null);

  // The status read records what changed outside since the last one; the timeline is read after it.
  useEffect(() => {
    const data = appDataStore.getState();
    void (async () => {
      await data.loadStatus(client, repositoryId);
      data.loadFlightRecorderState(client, repositoryId).catch(() => undefined);
      await data.loadFlight(client, repositoryId).catch(() => undefined);
    })();
  }, [client, repositoryId, attempt]);

  const restoreFrom = async (event: FlightEvent, domain: string, doneKey: string, values: Record<string, string>) => {
    setBusy(event.id);
    setMessages(({ [event.id]: _dropped, ...rest }) => rest);
    let message: EventMessage;
    try {
      const result = await client.restore({ repositoryId, flightEventId: event.id, domains: [domain] });
      const failed = restoreFailure(result, t);
      message = failed ? { tone: "danger", text: failed } : { tone: "success", text: t(doneKey, values) };
    } catch (error) {
      message = { tone: "danger", text: errorText(error) };
    }
    setMessages((m) => ({ ...m, [event.id]: message }));
    setBusy(null);
    const data = appDataStore.getState();
    await data.loadStatus(client, repositoryId);
    data.loadFlight(client, repositoryId).catch(() => undefined);
    data.loadFlightRecorderState(client, repositoryId).catch(() => undefined);
  };

  // One object for every card, calling this render's handlers, so that a card whose own props
  // are unchanged is not drawn again.
  const handlers = {
    compare: (event: FlightEvent) => setCompared((c) => toggleCompared(c, event.id)),
    restore: (event: FlightEvent, domain: string) =>
      void restoreFrom(event, domain, "doctor.surface.flight.restored", { domain: t(`doctor.surface.domainsShort.${domain}`) }),
    rollBack: (event: FlightEvent) => void restoreFrom(event, "complete", "doctor.surface.flight.rolledBack", {}),
    resume: (event: FlightEvent, intent: string) => {
      setMessages(({ [event.id]: _dropped, ...rest }) => rest);
      navigationStore.getState().openPreview({ repositoryId, type: "operation-continue", intent });
    },
  } satisfies FlightEventActions;
  const latest = useRef(handlers);
  latest.current = handlers;
  const actions = useMemo<FlightEventActions>(() => ({
    compare: (event) => latest.current.compare(event),
    restore: (event, domain) => latest.current.restore(event, domain),
    rollBack: (event) => latest.current.rollBack(event),
    resume: (event, intent) => latest.current.resume(event, intent),
  }), []);

  const resume = resumeState(status, report);
  const resumable = events ? resumableEvent(events, resume) : null;
  const counts = originCounts(events ?? []);
  const shown = filterByOrigin(events ?? [], filter);
  const total = recorder?.value?.eventCount;
  const pair = compared.map((id) => events?.find((e) => e.id === id)).filter((e): e is FlightEvent => !!e);

  let body;
  if (readError) body = <SurfaceFailed text={readError} onRetry={() => setAttempt((n) => n + 1)} />;
  else if (!events) body = <SurfaceSkeleton rows={4} />;
  else if (shown.length === 0) body = <EmptyState title={t("doctor.surface.flight.emptyTitle")} body={t("doctor.surface.flight.emptyBody")} />;
  else {
    body = (
      <Paged as="ol" className="vnt-flight-timeline" label={t("doctor.surface.flight.timeline")} items={shown} within={{ all: events, key: eventKey }}
        drawn={filter === settledFilter && settledEvents !== undefined ? undefined : FIRST_DRAWN} render={(event, _index, hidden) => (
        <FlightEventItem key={event.id} event={event} hidden={hidden} busy={busy === event.id} locked={busy !== null}
            message={messages[event.id]} resume={event.id === resumable?.id ? resume : null}
          comparing={comparing} compared={compared.includes(event.id)} safeMode={report.safeMode} actions={actions} />
      )} />
    );
  }
  return (
    <SurfaceFrame label={t("doctor.flightRecorder")}>
      <div className="vnt-doctor-headline">
        <div className="vnt-doctor-badges" role="group" aria-label={t("doctor.surface.flight.filters")}>
          {(["all", ...ORIGINS] as OriginFilter[]).map((origin) => (
            <Button key={origin} size="sm" variant={filter === origin ? "primary" : "secondary"} aria-pressed={filter === origin}
              onClick={() => setFilter(origin)}>
              {t(ORIGIN_LABELS[origin])} <span className="vnt-doctor-count">{counts[origin]}</span>
            </Button>
          ))}
        </div>
        <Button size="sm" variant={comparing ? "primary" : "secondary"} aria-pressed={comparing} onClick={() => { setComparing((c) => !c); setCompared([]); }}>
          {t("doctor.flightCompare")}</Button>
      </div>
      {comparing && <p className="vnt-muted">{t("doctor.surface.flight.compareHint")}</p>}
      {pair.length === 2 && (
        <section className="vnt-doctor-pair" aria-label={t("doctor.surface.flight.comparison")}>
          {pair.map((event) => (
            <div key={event.id} className="vnt-doctor-card">
              <h3 className="vnt-doctor-card-title">{event.title}</h3>
              <p className="vnt-mono vnt-doctor-break">{t("doctor.surface.flight.stateBefore")}: {event.beforeStateHash ?? "∅"}</p>
              <p className="vnt-mono vnt-doctor-break">{t("doctor.surface.flight.stateAfter")}: {event.afterStateHash ?? "∅"}</p>
            </div>
          ))}
        </section>
      )}
      {recorder?.error && !recorder.value ? <Callout tone="warning">{recorder.error}</Callout>
        : events && total !== undefined && total > events.length && (
          <Callout tone="info">{t("doctor.surface.flight.windowNotice", { shown: events.length, total })}</Callout>
        )}
      {body}
      <RetentionPanel recorded={total} />
    </SurfaceFrame>
  );
}
