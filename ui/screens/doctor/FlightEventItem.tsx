// One event of the timeline: what happened, who did it and how sure that is, the refs it moved,
// the domains it can restore, and for an interrupted operation the ways on. A card is drawn
// again only when its own event or state changes, and its tooltip and menu join it once used,
// so that switching the origin filter over a long timeline stays within a frame or two.
import {
  Archive, CircleAlert, CircleCheck, CircleDashed, CircleHelp, FileDiff, GitBranch, GitCommitHorizontal, Layers, Play, RotateCcw,
  Settings, TriangleAlert, Workflow, type LucideIcon,
} from "lucide-react";
import { memo, useState, type ReactNode } from "react";
import type { FlightEvent } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { OriginBadge } from "../../kit/primitives/Badges";
import { Checkbox } from "../../kit/primitives/Kit";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "../../kit/primitives/Menu";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useText } from "../../kit/TextLookup";
import { navigationStore } from "../../stores";
import { formatRelativeTime } from "../../text";
import { useDeferredKit } from "./deferredKit";
import { domainLabelKey, refMovementText, type ResumeState } from "./recovery";

export interface EventMessage { tone: "success" | "danger"; text: string }

const TYPE_ICONS: Readonly<Record<string, LucideIcon>> = {
  "ref-change": GitBranch, "head-change": GitCommitHorizontal, "index-change": Layers, "worktree-change": FileDiff,
  "stash-change": Archive, "config-change": Settings, operation: Workflow, "external-reconciliation": CircleHelp,
  "checkpoint-created": CircleCheck, restore: RotateCcw, "crash-incomplete-detected": TriangleAlert,
};

const ATTRIBUTION: Readonly<Record<string, { Icon: LucideIcon; className: string }>> = {
  exact: { Icon: CircleCheck, className: "vnt-doctor-check" },
  inferred: { Icon: CircleAlert, className: "vnt-doctor-warning-text" },
  unattributed: { Icon: CircleDashed, className: "vnt-doctor-faint" },
};

// What the timeline does for a card, one stable object for every card.
export interface FlightEventActions {
  compare(event: FlightEvent): void;
  restore(event: FlightEvent, domain: string): void;
  rollBack(event: FlightEvent): void;
  resume(event: FlightEvent, intent: string): void;
}

interface EventBodyProps {
  event: FlightEvent;
  busy: boolean;
  // Another event's restore runs: this one waits.
  locked: boolean;
  message: EventMessage | undefined;
  // The resume state when this is the resumable event, else null.
  resume: ResumeState | null;
  comparing: boolean;
  compared: boolean;
  safeMode: boolean;
  actions: FlightEventActions;
}

// `hidden`: kept mounted while another origin is shown; showing it again draws only the card's frame.
export const FlightEventItem = memo(function FlightEventItem({ hidden, ...body }: EventBodyProps & { hidden: boolean }) {
  const [pointed, setPointed] = useState(false);
  const { event } = body;
  return (
    <li className={event.outcome === "incomplete" ? "vnt-flight-event vnt-flight-incomplete" : "vnt-flight-event"} hidden={hidden}
      aria-label={event.title} data-event-id={event.id} onPointerEnter={pointed ? undefined : () => setPointed(true)}>
      <span className="vnt-flight-event-dot" aria-hidden="true" />
      <EventBody {...body} pointed={pointed} />
    </li>
  );
});

const EventBody = memo(function EventBody({ event, busy, locked, message, resume, comparing, compared, safeMode, actions, pointed }: EventBodyProps & {
  pointed: boolean;
}) {
  const t = useText();
  const Icon = TYPE_ICONS[event.type] ?? CircleHelp;
  const confidence = event.attributionConfidence ?? "unattributed";
  const attribution = ATTRIBUTION[confidence] ?? ATTRIBUTION.unattributed;
  const attributionText = t(`doctor.surface.flight.attribution.${ATTRIBUTION[confidence] ? confidence : "unattributed"}`);
  const incomplete = event.outcome === "incomplete";
  const domains = event.restorableDomains ?? [];
  const safeReason = safeMode ? t("work.surface.safeMode.disabled") : undefined;
  const operation = resume?.operation ? t(`work.surface.operation.${resume.operation}`).toLowerCase() : "";
  return (
    <div className="vnt-flight-body">
      <div className="vnt-doctor-card-head">
        {comparing && <Checkbox checked={compared} onCheckedChange={() => actions.compare(event)}
          aria-label={`${t("doctor.flightCompare")}: ${event.title}`} />}
        <Icon aria-hidden="true" className="vnt-icon-sm vnt-muted" />
        <span className="vnt-doctor-strong vnt-doctor-grow">{event.title}</span>
        <AttributionMark text={attributionText} pointed={pointed}>
          <attribution.Icon aria-hidden="true" className={`vnt-icon-sm ${attribution.className}`} />
        </AttributionMark>
        <OriginBadge value={event.initiator ?? "unknown"} />
        <span className="vnt-muted">{formatRelativeTime(event.timestamp, t)}</span>
      </div>
      {event.detail && <p className="vnt-muted">{event.detail}</p>}
      {(event.refMovements ?? []).length > 0 && (
        <ul className="vnt-flight-refs">
          {(event.refMovements ?? []).map((movement, i) => {
            const shown = refMovementText(movement);
            return (
              <li key={i} className="vnt-mono">
                {shown.ref} {shown.before} → <span className={shown.deleted ? "vnt-doctor-deleted" : undefined}>{shown.after}</span>
              </li>
            );
          })}
        </ul>
      )}
      {event.attributedCommand && <p className="vnt-mono vnt-doctor-break">$ {event.attributedCommand}</p>}
      <div className="vnt-doctor-badges">
        {domains.length > 0 && (safeReason ? <Button size="xs" disabledReason={safeReason}>{t("doctor.flightRestore")}</Button>
          : <RestoreMenu domains={domains} busy={busy} locked={locked} pointed={pointed} onRestore={(domain) => actions.restore(event, domain)} />)}
        {event.checkpointId && <Badge tone="outline" className="vnt-mono">{t("doctor.surface.flight.checkpoint", { id: event.checkpointId })}</Badge>}
      </div>
      {incomplete && (
        <Callout tone="warning" title={t("doctor.flightIncomplete")}>
          <div className="vnt-doctor-start">
            {resume?.kind === "continue" && (
              <Button size="sm" variant="primary" disabled={locked} onClick={() => actions.resume(event, t("doctor.surface.flight.resumeIntent", { operation }))}><Play aria-hidden="true" className="vnt-icon-sm" />{t("doctor.surface.flight.resume")}</Button>
            )}
            <Button size="sm" disabled={locked} loading={busy} disabledReason={safeReason} onClick={() => actions.rollBack(event)}>{t("doctor.surface.flight.rollBack")}</Button>
            <Button size="sm" variant="ghost" onClick={() => navigationStore.getState().setDoctorTab("findings")}>{t("doctor.surface.flight.inspect")}</Button>
          </div>
          {resume?.kind === "blocked" ? <p>{t("doctor.surface.flight.resumeBlocked", { operation })}</p>
            : resume?.kind === "safe-mode" ? <p>{t("doctor.surface.flight.resumeSafeMode", { operation })}</p>
            : resume?.kind !== "continue" ? <p>{t("doctor.surface.flight.noResume")}</p> : null}
        </Callout>
      )}
      {message && (
        <p className={message.tone === "danger" ? "vnt-doctor-danger-text" : "vnt-doctor-success-text"} role={message.tone === "danger" ? "alert" : "status"}>
          {message.text}
        </p>
      )}
    </div>
  );
});

function AttributionMark({ text, pointed, children }: { text: string; pointed: boolean; children: ReactNode }) {
  const kit = useDeferredKit<HTMLSpanElement>(pointed);
  const mark = (
    <span ref={kit.ref} tabIndex={0} role="img" aria-label={text} className="vnt-flight-attribution" {...kit.triggerProps}>{children}</span>
  );
  return kit.armed ? <Tooltip content={text}>{mark}</Tooltip> : mark;
}

function RestoreMenu({ domains, busy, locked, pointed, onRestore }: {
  domains: readonly string[]; busy: boolean; locked: boolean; pointed: boolean; onRestore(domain: string): void;
}) {
  const t = useText();
  const kit = useDeferredKit<HTMLButtonElement>(pointed);
  const button = (
    <Button ref={kit.ref} size="xs" loading={busy} disabled={locked} {...kit.triggerProps}>{t("doctor.flightRestore")}</Button>
  );
  if (!kit.armed) return button;
  return (
    <MenuRoot defaultOpen={kit.pressed}>
      <MenuTrigger asChild>{button}</MenuTrigger>
      <MenuContent>
        {domains.map((domain) => (
          <MenuItem key={domain} onSelect={() => onRestore(domain)}>
            {t("doctor.surface.flight.restoreDomain", { domain: t(domainLabelKey(domain)) })}
          </MenuItem>
        ))}
      </MenuContent>
    </MenuRoot>
  );
}
