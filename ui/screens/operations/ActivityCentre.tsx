// The activity centre: a side sheet with the operations running now (live progress, cancel)
// and those that finished (steps, commands, validation, rollback, what went wrong).
import { Ban, Check, CircleX, Copy, ListChecks, Loader, TriangleAlert, Undo2, X } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import type { OperationRecord, OperationStepRecord } from "../../bridge/records";
import { isDoctorTabAvailable } from "../doctor/sections";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Badge, RiskBadge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { ProgressBar, Spinner } from "../../kit/elements/Feedback";
import { showToast } from "../../kit/elements/toastStore";
import { restoreFocus } from "../../kit/focus";
import { copyText } from "../../kit/lists/fileLocation";
import { SideSheet } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { isModeAvailable } from "../../kit/modes";
import { useText } from "../../kit/TextLookup";
import { formatElapsed, formatRelativeTime, type Translate } from "../../text";
import { appDataStore, navigationStore, useAppData, useNavigation } from "../../stores";
import {
  cancellable, failureAdvice, undoTargetIds, createActivityModel, effectiveStatus, restoreLeftOver, undoFailureText, percentOf, phaseOf, retryRequest, sections,
  type ActivityModel, type LiveMap,
} from "./activity";
import { riskLevelOf } from "./decision";

const statusLabel = (t: Translate) => (status: string) => {
  const key = `activity.status.${status}`;
  const text = t(key);
  return text === key ? null : text;
};

function StatusIcon({ status, label }: { status: string; label: string }) {
  const props = { role: "img", "aria-label": label, className: "vnt-icon-sm" } as const;
  if (status === "succeeded") return <Check {...props} className="vnt-icon-sm vnt-op-pass" />;
  if (status === "partially-succeeded" || status === "requires-intervention") return <TriangleAlert {...props} className="vnt-icon-sm vnt-op-warn" />;
  if (status === "failed") return <CircleX {...props} className="vnt-icon-sm vnt-op-fail" />;
  if (status === "rolled-back") return <Undo2 {...props} className="vnt-icon-sm vnt-muted" />;
  if (status === "cancelled") return <Ban {...props} className="vnt-icon-sm vnt-muted" />;
  return <Loader {...props} className="vnt-icon-sm vnt-op-spin" />;
}

function StepIcon({ step }: { step: OperationStepRecord }) {
  if (step.status === "completed") return <Check aria-label={step.status} role="img" className="vnt-icon-xs vnt-op-pass" />;
  if (step.status === "started") return <Loader aria-label={step.status} role="img" className="vnt-icon-xs vnt-op-spin" />;
  if (step.status === "failed") return <CircleX aria-label={step.status} role="img" className="vnt-icon-xs vnt-op-fail" />;
  if (step.status === "skipped") return <Ban aria-label={step.status} role="img" className="vnt-icon-xs vnt-muted" />;
  return <span aria-label={step.status} role="img" className="vnt-op-step-empty" />;
}

function CopyButton({ label, text }: { label: string; text: string }) {
  return <Button variant="ghost" size="iconXs" aria-label={label} onClick={() => copyText(text)}><Copy aria-hidden="true" className="vnt-icon-xs" /></Button>;
}

export function ActivityCentre() {
  const client = useCoreClient();
  const t = useText();
  const open = useNavigation((s) => s.activityOpen);
  const model = useMemo(() => createActivityModel(client), [client]);
  const s = useStore(model.store);

  // Before the sheet is first painted, so that the list of its last opening is never shown
  // without its busy mark.
  useLayoutEffect(() => {
    if (!open) return;
    void model.open();
    return client.subscribe("operation-progress", (payload) => model.progress(payload));
  }, [open, client, model]);

  const { inProgress, recent } = sections(s.list, s.live);
  const undoIds = useMemo(() => undoTargetIds(s.list), [s.list]);
  const close = () => navigationStore.getState().setActivityOpen(false);
  return (
    <SideSheet open={open} onOpenChange={(next) => navigationStore.getState().setActivityOpen(next)} title={t("activity.title")}
      description={t("activity.description")} onCloseAutoFocus={restoreFocus}>
      <header className="vnt-op-sheet-header">
        <ListChecks aria-hidden="true" className="vnt-icon-sm" />
        <h2 className="vnt-op-sheet-title">{t("activity.title")}</h2>
        {inProgress.length > 0 && <Badge tone="info" icon={<Spinner inline />}>{inProgress.length} {t("activity.live")}</Badge>}
        <span className="vnt-titlebar-gap" />
        <Button variant="ghost" size="iconSm" aria-label={t("common.close")} onClick={close}><X aria-hidden="true" className="vnt-icon-sm" /></Button>
      </header>
      <div className="vnt-op-sheet-body">
        {s.loadError && <Callout tone="danger">{t("activity.loadFailed", { reason: s.loadError })}</Callout>}
        {inProgress.length > 0 && (
          <section aria-label={t("activity.inProgress")} aria-busy={s.loading || undefined}>
            <h3 className="vnt-section-title">{t("activity.inProgress")}</h3>
            {inProgress.map((record) => <ProgressCard key={record.id} model={model} record={record} live={s.live} />)}
          </section>
        )}
        {/* Until the first page is read the rows are those of the last opening: marked busy
            and dimmed beside the spinner. */}
        <section aria-label={t("activity.recent")} aria-busy={s.loading || undefined}>
          <h3 className="vnt-section-title">{t("activity.recent")}</h3>
          {s.loading && <Spinner label={t("activity.loading")} />}
          {!s.loading && !s.loadError && recent.length === 0 && <p className="vnt-muted">{t("activity.empty")}</p>}
          {recent.map((record) => (
            <RecentRow key={record.id} model={model} record={record} live={s.live} undoable={undoIds.has(record.id)} />))}
        </section>
        {s.morePages && (
          <Button size="sm" loading={s.loadingOlder} onClick={() => { void model.loadOlder(); }}>{t("activity.loadOlder")}</Button>
        )}
      </div>
    </SideSheet>
  );
}

function useRepositoryName(id: string) {
  return useAppData((s) => s.repositories.find((r) => r.id === id)?.displayName ?? "n/a");
}

function ProgressCard({ model, record, live }: { model: ActivityModel; record: OperationRecord; live: LiveMap }) {
  const t = useText();
  const repository = useRepositoryName(record.repositoryId);
  const cancelling = useStore(model.store, (s) => s.cancelling.has(record.id));
  const cancelError = useStore(model.store, (s) => s.cancelErrors[record.id]);
  const [asking, setAsking] = useState(false);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const keep = useRef<HTMLButtonElement>(null);
  useEffect(() => { if (asking) keep.current?.focus(); }, [asking]);
  const status = effectiveStatus(record, live);
  const percent = percentOf(record, live);
  const step = live[record.id]?.step;
  const label = statusLabel(t);

  let control: ReactNode;
  if (!cancellable(record, live)) control = <p className="vnt-muted">{t("activity.nonCancellableAfterStart")}</p>;
  else if (!asking) {
    control = <Button ref={cancelButton} size="sm" aria-label={t("activity.cancelOperationFor", { intent: record.intent })}
      onClick={() => setAsking(true)}>{t("activity.cancel")}</Button>;
  } else {
    control = (
      <div role="group" aria-label={t("activity.cancelConfirm")} className="vnt-op-inline-question">
        <span>{t("activity.cancelConfirm")}</span>
        <Button ref={keep} size="sm" onClick={() => { setAsking(false); requestAnimationFrame(() => cancelButton.current?.focus()); }}>
          {t("activity.keep")}
        </Button>
        <Button size="sm" variant="dangerSolid" loading={cancelling}
          onClick={() => { void model.cancel(record.id).finally(() => setAsking(false)); }}>{t("activity.cancelOperation")}</Button>
      </div>
    );
  }
  return (
    <article className="vnt-op-card" aria-label={record.intent}>
      <div className="vnt-op-card-line">
        <StatusIcon status={status} label={label(status) ?? status} />
        <strong>{record.intent}</strong>
        <span className="vnt-muted">{repository}</span>
      </div>
      <ProgressBar value={percent} label={record.intent} />
      <div className="vnt-op-card-line">
        <span>{percent}%</span>
        <span>{phaseOf(record, live, label)}</span>
        {step && <span>{t("activity.stepOf", { current: step.sequence, total: step.total })}</span>}
        {record.startedAt && <span className="vnt-muted">{t("activity.started", { time: formatRelativeTime(record.startedAt, t) })}</span>}
      </div>
      {control}
      {cancelError && <p role="alert" className="vnt-op-fail">{t("activity.cancelNotConfirmed", { reason: cancelError })}</p>}
      <div className="vnt-op-card-line">
        <span className="vnt-mono vnt-op-id">{record.id}</span>
        <CopyButton label={t("activity.copyOperationId", { id: record.id })} text={record.id} />
      </div>
    </article>
  );
}

function RecentRow({ model, record, live, undoable }: {
  model: ActivityModel; record: OperationRecord; live: LiveMap; undoable: boolean;
}) {
  const t = useText();
  const client = useCoreClient();
  const repository = useRepositoryName(record.repositoryId);
  const [expanded, setExpanded] = useState(false);
  const status = effectiveStatus(record, live);
  const risk = riskLevelOf(record.riskLevel);
  const duration = formatElapsed(record.startedAt, record.completedAt, t);
  const leftOver = restoreLeftOver(record);
  const retry = retryRequest(record);
  const label = statusLabel(t);
  return (
    <article className="vnt-op-card" aria-label={record.intent}>
      <div className="vnt-op-card-line">
        <Button variant="ghost" size="xs" aria-expanded={expanded} aria-label={t("activity.showDetails", { intent: record.intent })}
          onClick={() => setExpanded(!expanded)}>{expanded ? "▾" : "▸"}</Button>
        <StatusIcon status={status} label={label(status) ?? status} />
        <strong>{record.intent}</strong>
        <span className="vnt-muted">{repository}</span>
        {record.startedAt && <span className="vnt-muted">{formatRelativeTime(record.startedAt, t)}</span>}
        {duration && <span className="vnt-muted">{t("activity.duration")}: {duration}</span>}
        <CopyButton label={t("activity.copyOperationId", { id: record.id })} text={record.id} />
        {risk && <RiskBadge level={risk} />}
        {undoable && (
          <Button size="sm" aria-label={t("activity.undoFor", { intent: record.intent })} onClick={() => {
            void model.undo(record).then(({ ok, reason, leftOver }) => {
              if (ok) showToast(t("operationFlow.undone", { intent: record.intent }), { tone: "success" });
              else showToast(undoFailureText(t, reason ?? "", leftOver), { tone: "danger" });
              void appDataStore.getState().reconcileStatus(client, record.repositoryId).catch(() => undefined);
            });
          }}>{t("operationFlow.undo")}</Button>
        )}
        {retry && (
          <Button size="sm" onClick={() => {
            navigationStore.getState().setActivityOpen(false);
            navigationStore.getState().openPreview(retry);
          }}>{t("activity.retry")}</Button>
        )}
      </div>
      {leftOver && <RestoreLeftOver repositoryId={record.repositoryId} {...leftOver} />}
      {expanded && <Details record={record} />}
    </article>
  );
}

// An undo that could not put everything back says so in the danger tone, and where the rest is.
function RestoreLeftOver({ repositoryId, what, capsuleId }: { repositoryId: string; what: string; capsuleId: string }) {
  const t = useText();
  const doctor = isModeAvailable("doctor");
  return (
    <div className="vnt-op-box vnt-tone-danger" role="alert">
      <p>{t("activity.restoreIncomplete", { what, capsule: capsuleId })}</p>
      <div className="vnt-op-card-line">
        <span className="vnt-mono">{capsuleId}</span>
        <CopyButton label={t("activity.copyCapsuleId", { id: capsuleId })} text={capsuleId} />
        <Button size="sm" disabledReason={doctor ? undefined : t("activity.doctorUnavailable")} onClick={() => {
          navigationStore.getState().setActivityOpen(false);
          navigationStore.getState().navigate({ mode: "doctor", repoId: repositoryId, doctorTab: "capsules" });
        }}>{t("activity.openCapsule")}</Button>
      </div>
    </div>
  );
}

function Details({ record }: { record: OperationRecord }) {
  const t = useText();
  const expertMode = useNavigation((s) => s.expertMode);
  const requestId = record.inputParameters?.requestId;
  const steps = record.executedSteps && record.executedSteps.length > 0 ? record.executedSteps : record.plannedSteps ?? [];
  const advice = failureAdvice(record);
  const toDoctor = (doctorTab = "findings") => {
    navigationStore.getState().setActivityOpen(false);
    navigationStore.getState().navigate({ mode: "doctor", repoId: record.repositoryId, doctorTab });
  };
  return (
    <div className="vnt-op-details-body">
      {requestId && (
        <p>{t("activity.commitRequestId")}: <span className="vnt-mono">{requestId}</span>
          <CopyButton label={t("activity.copyCommitRequestId", { id: requestId })} text={requestId} /></p>
      )}
      <h4>{t("activity.steps")}</h4>
      <ul aria-label={t("activity.steps")}>
        {steps.map((step) => (
          <li key={step.sequence}>
            <StepIcon step={step} /> <span className="vnt-mono">{step.stepType}</span>{step.resultSummary ? `, ${step.resultSummary}` : ""}
            {expertMode && step.redactedCommand && <div className="vnt-mono vnt-muted">{step.redactedCommand}</div>}
          </li>
        ))}
      </ul>
      {expertMode && (record.commandRecords ?? []).length > 0 && <>
        <h4>{t("activity.commands")}</h4>
        <ul className="vnt-mono">
          {(record.commandRecords ?? []).map((command, at) => (
            <li key={at}>{command.argv.join(" ")}{typeof command.exitCode === "number" ? `  (exit ${command.exitCode})` : ""}</li>
          ))}
        </ul>
      </>}
      <h4>{t("activity.validation")}</h4>
      <ul aria-label={t("activity.validation")}>
        {(record.validationResults ?? []).map((result) => (
          <li key={result.description}>
            {result.passed ? <Check role="img" aria-label="passed" className="vnt-icon-xs vnt-op-pass" />
              : <CircleX role="img" aria-label="failed" className="vnt-icon-xs vnt-op-fail" />} {result.description}
          </li>
        ))}
      </ul>
      {record.rollbackPlan?.available
        ? <Badge tone="success">{t("activity.rollbackAvailable")}</Badge>
        : <Badge tone="neutral">{t("activity.rollbackUnavailable")}</Badge>}
      {record.redactedError && (
        <div className="vnt-op-box vnt-tone-danger" role="group" aria-label={t("activity.whatWentWrong")}>
          <h4>{t("activity.whatWentWrong")}</h4>
          <p className="vnt-mono">{record.redactedError}</p>
          <h4>{t("activity.recommendedAction")}</h4>
          <p>{t(advice.key)}</p>
          {advice.doctor && <Button size="sm" onClick={() => toDoctor()}>{t("activity.openInDoctor")}</Button>}
          <Button size="sm" disabledReason={isDoctorTabAvailable("flight-recorder") ? undefined : t(NOT_AVAILABLE_KEY)}
            onClick={() => toDoctor("flight-recorder")}>{t("activity.viewInFlightRecorder")}</Button>
        </div>
      )}
    </div>
  );
}
