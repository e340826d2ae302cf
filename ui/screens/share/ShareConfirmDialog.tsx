// The one confirmation of every share change: the service prepares the exact change as the
// dialog opens, the user reads what happens and what the service confirmed, ticks or types
// where asked, and confirms that prepared change. A failed submission leaves it confirmable.
import { Fragment, useEffect, useId, useRef, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ShareMutationPreview, ShareOperation } from "../../bridge/records";
import { Callout } from "../../kit/elements/Callout";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { Spinner } from "../../kit/elements/Feedback";
import { RiskBadge, type RiskLevel } from "../../kit/elements/Badge";
import { Checkbox, TextInput } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import { actionLabel, canConfirm, riskLabel, type ConfirmPhase, type PreparedShareMutation, type ShareConfirmationRequest } from "./protocol";
import { newShareRequestId } from "./requestIds";

const GENERATIONS = ["expectedRulesGeneration", "expectedPolicyGeneration", "expectedAuthorizationGeneration",
  "expectedBackendGeneration", "expectedSourceAuthorityGeneration"] as const;
const RISKS: ReadonlySet<string> = new Set(["safe", "caution", "destructive"]);

export function ShareMutationPreviewDetails({ preview }: { preview: ShareMutationPreview }) {
  const t = useText();
  return (
    <section className="vnt-share-section" aria-label={t("share.confirm.authoritativeHeading")}>
      <h3 className="vnt-share-section-title">{t("share.confirm.authoritativeHeading")}</h3>
      <dl className="vnt-share-pairs">
        <dt>{t("share.confirm.authoritativeAction")}</dt><dd>{actionLabel(preview.action, t)}</dd>
        <dt>{t("share.confirm.authoritativeRisk")}</dt><dd>{riskLabel(preview.risk, t)}</dd>
      </dl>
      <details className="vnt-share-details">
        <summary>{t("share.confirm.technicalDetails")}</summary>
        <dl className="vnt-share-pairs">
          <dt>{t("share.confirm.expiresAt")}</dt><dd>{formatDateTime(preview.expiresAt)}</dd>
          <dt>{t("share.confirm.impactDigest")}</dt><dd className="vnt-share-path">{preview.impactDigest}</dd>
          {preview.expectedSourceOid && <><dt>{t("share.confirm.expectedSourceOid")}</dt><dd className="vnt-share-path">{preview.expectedSourceOid}</dd></>}
          {GENERATIONS.map((key) => preview[key] === null || preview[key] === undefined ? null : (
            <Fragment key={key}><dt>{t(`share.confirm.${key}`)}</dt><dd>{preview[key]}</dd></Fragment>
          ))}
        </dl>
      </details>
    </section>
  );
}

export function ShareConfirmDialog({ request, onCancel, onSubmitted }: {
  request: ShareConfirmationRequest; onCancel(): void; onSubmitted(operation: ShareOperation): void;
}) {
  const t = useText();
  const typedId = useId();
  const [requestId] = useState(() => newShareRequestId(request.requestIdPrefix ?? "share"));
  const [phase, setPhase] = useState<ConfirmPhase>("loading");
  const [prepared, setPrepared] = useState<PreparedShareMutation | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [acknowledged, setAcknowledged] = useState(false);
  const live = useRef(true);
  const { controller } = request;

  useEffect(() => {
    live.current = true;
    controller.prepare(requestId).then((value) => {
      if (!live.current) return;
      setPrepared(value);
      setPhase("ready");
    }, (error: unknown) => {
      if (!live.current) return;
      setFailure(describeError(error, t("share.confirm.previewFailed")).display);
      setPhase("failed");
    });
    return () => { live.current = false; };
  }, [controller, requestId, t]);

  const allowed = canConfirm(phase, request, typed, acknowledged);
  const confirm = async () => {
    if (!allowed || !prepared) return;
    setPhase("submitting");
    setFailure(null);
    try {
      const operation = await controller.confirm(prepared);
      if (live.current) onSubmitted(operation);
    } catch (error) {
      if (!live.current) return;
      setFailure(describeError(error, t("share.confirm.failed")).display);
      setPhase("ready");
    }
  };

  const preview = prepared?.preview;
  const risk = preview && RISKS.has(preview.risk) ? (preview.risk as RiskLevel) : null;
  const held = phase === "loading" || phase === "submitting";
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) onCancel(); }} title={request.title} description={request.summary}
      size="md" busy={held} trailing={risk ? <RiskBadge level={risk} /> : undefined}
      footer={<>
        <Button onClick={onCancel} disabled={phase === "submitting"}>{t("common.cancel")}</Button>
        {phase !== "failed" && (
          <Button variant={preview?.risk === "destructive" ? "dangerSolid" : "primary"} disabled={!allowed}
            loading={phase === "submitting"} onClick={() => void confirm()}>{request.confirmLabel}</Button>
        )}
      </>}>
      <div className="vnt-share-confirm" aria-busy={held || undefined}>
        {phase === "loading" && <p className="vnt-share-status" role="status"><Spinner inline label={t("share.confirm.preparing")} />{t("share.confirm.preparing")}</p>}
        {phase === "failed" && <Callout tone="danger">{failure}</Callout>}
        {preview && (
          <>
            <section className="vnt-share-section">
              <h3 className="vnt-share-section-title">{t("share.confirm.whatHappens")}</h3>
              <ul className="vnt-share-consequences">{request.consequences.map((line) => <li key={line}>{line}</li>)}</ul>
            </section>
            <ShareMutationPreviewDetails preview={preview} />
            <p className="vnt-share-note">{t("share.confirm.recentAuth")}</p>
            {request.acknowledgement && (
              <label className="vnt-share-check">
                <Checkbox checked={acknowledged} onCheckedChange={(value) => setAcknowledged(value === true)} disabled={phase === "submitting"} />
                <span>{request.acknowledgement}</span>
              </label>
            )}
            {request.typedConfirmation && (
              <div className="vnt-field">
                <label htmlFor={typedId} className="vnt-field-label">{request.typedConfirmation.label}</label>
                <TextInput id={typedId} value={typed} autoComplete="off" spellCheck={false} disabled={phase === "submitting"}
                  onChange={(event) => setTyped(event.target.value)}
                  onKeyDown={(event) => { if (event.key === "Enter") { event.preventDefault(); void confirm(); } }} />
              </div>
            )}
            {failure && phase !== "failed" && <Callout tone="danger">{failure}</Callout>}
          </>
        )}
      </div>
    </DialogFrame>
  );
}
