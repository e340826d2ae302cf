// The review of a plan: what it does to the working tree, the files it loses, whether it can be
// rolled back, and the full details (refs, commits, rollback steps, alternatives, simulation and
// the exact commands).
import { ArrowRight, CircleCheck, CircleX } from "lucide-react";
import { useStore } from "zustand";
import type { OperationPreview } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import { rollbackLine, shortOid, showsCheckpoint } from "./decision";
import type { PreviewController } from "./previewController";
import { useCopied } from "./useCopied";

function FileList({ title, tone, paths }: { title: string; tone: "danger" | "warning"; paths: string[] }) {
  if (paths.length === 0) return null;
  return (
    <section className={`vnt-op-files vnt-tone-${tone}`} aria-label={title}>
      <h4>{title} ({paths.length})</h4>
      <ul className="vnt-mono">{paths.map((path) => <li key={path}>{path}</li>)}</ul>
    </section>
  );
}

export function PreviewReview({ controller, plan, expertMode }: {
  controller: PreviewController; plan: OperationPreview; expertMode: boolean;
}) {
  const t = useText();
  const s = useStore(controller.store);
  const [copied, copy] = useCopied();
  const rollback = rollbackLine(plan, (time) => formatDateTime(time));
  const commandsVisible = expertMode || s.commandsShown;
  const confidence = plan.simulationConfidence ?? "unavailable";

  return (
    <div className="vnt-op-review">
      <section aria-label={t("preview.intent")}>
        <h4>{t("preview.intent")}</h4>
        <p className="vnt-op-intent">{plan.intent}</p>
        <p>{plan.summary}</p>
      </section>
      <div className="vnt-op-box" aria-label={t("preview.workingTree")} role="group">
        <h4>{t("preview.workingTree")}</h4>
        <p>{plan.workingTreeImplication}</p>
        {plan.remoteImplication && <p>{plan.remoteImplication}</p>}
      </div>
      <FileList title={t("preview.overwritten")} tone="danger" paths={plan.filesOverwritten} />
      <FileList title={t("preview.deleted")} tone="danger" paths={plan.filesDeleted} />
      <FileList title={t("preview.conflicted")} tone="warning" paths={plan.filesConflicted} />
      {showsCheckpoint(plan) && (
        <div className={`vnt-op-box${rollback.tone === "danger" ? " vnt-tone-danger" : ""}`} role="group" aria-label={t("preview.rollback")}>
          {plan.checkpointScope && <p>{plan.checkpointScope}</p>}
          <p>{t(rollback.key, rollback.values)}</p>
        </div>
      )}
      {plan.preconditions.filter((p) => !p.satisfied).map((p) => <Callout key={p.description} tone="danger">{p.description}</Callout>)}
      {(plan.providerPolicyWarnings ?? []).map((w) => <Callout key={w} tone="warning">{w}</Callout>)}

      <details className="vnt-op-details">
        <summary>{t("preview.fullDetails")}</summary>
        <h4>{t("preview.preconditions")}</h4>
        <ul>
          {plan.preconditions.map((p) => (
            <li key={p.description}>
              {p.satisfied ? <CircleCheck aria-label="satisfied" className="vnt-icon-xs vnt-op-pass" />
                : <CircleX aria-label="not satisfied" className="vnt-icon-xs vnt-op-fail" />} {p.description}
            </li>
          ))}
        </ul>
        {plan.refMovements.length > 0 && <>
          <h4>{t("preview.refsBeforeAfter")}</h4>
          <ul aria-label={t("preview.refsBeforeAfter")}>
            {plan.refMovements.map((m) => (
              <li key={m.ref} className="vnt-mono">
                {m.ref} {shortOid(m.before)} <ArrowRight role="img" aria-label={t("preview.beforeAfter")} className="vnt-icon-xs" /> {shortOid(m.after)}
              </li>
            ))}
          </ul>
        </>}
        {plan.commitsUnreachable.length > 0 && <>
          <h4>{t("preview.unreachable")}</h4>
          <ul aria-label={t("preview.unreachable")}>
            {plan.commitsUnreachable.map((c) => (
              <li key={c.oid}>
                <span className="vnt-mono">{shortOid(c.oid)}</span> {c.subject}
                {c.reachableElsewhere && <Badge tone="info">{t("preview.reachableElsewhere")}</Badge>}
              </li>
            ))}
          </ul>
        </>}
        {plan.commitsRewritten.length > 0 && <>
          <h4>{t("preview.rewritten")}</h4>
          <ul>
            {plan.commitsRewritten.map((c) => (
              <li key={c.before}><span className="vnt-mono">{shortOid(c.before)} → {shortOid(c.after)}</span> {c.subject}</li>
            ))}
          </ul>
        </>}
        <h4>{t("preview.rollback")}</h4>
        {plan.rollbackPlan.available && (plan.rollbackPlan.steps ?? []).length > 0
          ? <ol>{(plan.rollbackPlan.steps ?? []).map((step) => <li key={step}>{step}</li>)}</ol>
          : <p>{plan.rollbackPlan.available ? t("preview.rollbackAvailableNoTime") : t("preview.rollbackUnavailable")}</p>}
        {plan.alternatives && plan.alternatives.length > 0 && <>
          <h4>{t("preview.alternatives")}</h4>
          <ul>
            {plan.alternatives.map((a) => (
              <li key={a.label}><strong>{a.label}</strong>{a.recommended && <Badge tone="success">{t("common.recommended")}</Badge>} {a.description}</li>
            ))}
          </ul>
        </>}
        <h4>{t("preview.simulation")}</h4>
        <p data-confidence={confidence}>{t(`preview.simulationConfidence.${confidence}`)}</p>
        {plan.simulationLimitations && <p>{t("preview.limitations")}: {plan.simulationLimitations}</p>}
        <Button size="sm" loading={s.state === "simulating"} disabled={!s.operationId || s.state !== "ready"}
          onClick={() => { void controller.simulate(); }}>{t("preview.simulateAction")}</Button>
        {plan.exactCommands.length > 0 && <>
          <h4>{t("preview.expertCommands")}</h4>
          {commandsVisible ? (
            <div className="vnt-op-box">
              <p className="vnt-mono">{t("preview.operationLabel")}: {s.operationId ?? plan.operationId}</p>
              <Button size="sm" onClick={() => copy(plan.exactCommands.join("\n"))}>{copied ? t("common.copied") : t("preview.copyCommands")}</Button>
              <pre className="vnt-mono">{plan.exactCommands.join("\n")}</pre>
            </div>
          ) : <Button size="sm" variant="link" onClick={() => controller.showCommands()}>{t("common.expertDetails")}</Button>}
        </>}
      </details>
    </div>
  );
}
