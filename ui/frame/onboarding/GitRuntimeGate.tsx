// Blocks the whole interface while the back end has no usable Git, explains how to install it,
// and re-checks on request. It cannot be dismissed; the palette and activity centre keys are
// swallowed while it is up.
import { OctagonAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { EnvironmentReport } from "../../bridge/records";
import { DialogFrame } from "../../kit/elements/Dialog";
import { Button } from "../../kit/elements/Button";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { firstEnvironmentRead } from "./environmentRead";
import { GIT_ENVIRONMENT_CHANGED, checkOutcome, gateShown, problemTextKey, runtimeSignature, type CheckOutcome } from "./gateModel";

const OUTCOME_KEYS: Record<Exclude<CheckOutcome, "none">, string> = {
  "still-missing": "gitRuntimeGate.stillMissing", "restart-required": "gitRuntimeGate.restartRequired", "check-failed": "gitRuntimeGate.checkFailed",
};

export function GitRuntimeGate() {
  const t = useText();
  const client = useCoreClient();
  const [report, setReport] = useState<EnvironmentReport | null>(null);
  const first = useRef<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [outcome, setOutcome] = useState<CheckOutcome>("none");
  const shown = gateShown(report);

  useEffect(() => {
    let current = true;
    firstEnvironmentRead(client).then((r) => {
      if (!current) return;
      first.current = runtimeSignature(r);
      setReport(r);
    }, (error: unknown) => console.warn("[vantorel] the Git environment could not be read:", error));
    return () => { current = false; };
  }, [client]);

  const check = async () => {
    setOutcome("none");
    setChecking(true);
    try {
      const next = await client.getEnvironment();
      setReport(next);
      window.dispatchEvent(new CustomEvent(GIT_ENVIRONMENT_CHANGED, { detail: next }));
      setOutcome(checkOutcome(next, first.current ?? ""));
    } catch {
      setOutcome("check-failed");
    } finally {
      setChecking(false);
    }
  };

  if (!report || !shown) return null;
  const problem = report.gitRuntimeProblem;
  return (
    <DialogFrame open onOpenChange={() => undefined} dismissible={false} size="lg" icon={<OctagonAlert className="vnt-icon-md vnt-op-fail" />}
      title={t("gitRuntimeGate.title")} description={t("gitRuntimeGate.lead")}
      footerStart={<p role="status" aria-live="polite" className={outcome === "restart-required" ? "vnt-op-warn" : undefined}>
        {outcome === "none" ? "" : t(OUTCOME_KEYS[outcome])}</p>}
      footer={<Button variant="primary" loading={checking} onClick={() => void check()}>{t("gitRuntimeGate.checkAgain")}</Button>}>
      <p>{t("gitRuntimeGate.untouched")}</p>
      <section className="vnt-gate-scroll" role="region" aria-label={t("gitRuntimeGate.contentLabel")}>
        <div>
          <h3 className="vnt-home-group-title">{t("gitRuntimeGate.foundLabel")}</h3>
          {problem ? (
            <>
              <p>{t(problemTextKey(problem.kind))}</p>
              {problem.remedy && <p>{t("gitRuntimeGate.reportedRemedyLabel")}: {problem.remedy}</p>}
            </>
          ) : <p>{t("gitRuntimeGate.noProblemReported")}</p>}
        </div>
        <div>
          <h3 className="vnt-home-group-title">{t("gitRuntimeGate.installTitle")}</h3>
          <div className="vnt-gate-card">
            <p className="vnt-home-op-intent">{t("gitRuntimeGate.linuxCardTitle")}</p>
            <ol className="vnt-gate-steps">
              <li>{t("gitRuntimeGate.linuxStep1")}</li>
              <li>{t("gitRuntimeGate.linuxStep2")}<pre className="vnt-intake-command">{t("gitRuntimeGate.linuxCommand")}</pre></li>
              <li>{t("gitRuntimeGate.linuxStep3")}</li>
            </ol>
          </div>
        </div>
        <p>{t("gitRuntimeGate.afterInstall")}</p>
        {problem && (
          <div>
            <h3 className="vnt-home-group-title">{t("gitRuntimeGate.detailLabel")}</h3>
            <pre className="vnt-intake-command">{problem.detail ?? ""}</pre>
            <p className="vnt-home-note">{t("gitRuntimeGate.detailNote")}</p>
          </div>
        )}
      </section>
    </DialogFrame>
  );
}
