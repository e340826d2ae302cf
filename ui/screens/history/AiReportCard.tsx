// "Why is this commit here?": the saved or generated AI report of one commit, the consent prompt
// before anything is sent, and regeneration that keeps the previous report on failure.
import { useEffect } from "react";
import { useStore } from "zustand";
import type { CoreClient } from "../../bridge/client";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { showToast } from "../../kit/elements/toastStore";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { translate } from "../../text";
import { createCommitReportStore, reportKey, reportLines, type CommitReportController } from "./commitReport";

const controllers = new WeakMap<CoreClient, CommitReportController>();
function useCommitReports(): CommitReportController {
  const client = useCoreClient();
  let controller = controllers.get(client);
  if (!controller) {
    controller = createCommitReportStore(client, {
      ready: () => showToast(translate("history.aiReportReady"), { tone: "success" }),
      failed: () => showToast(translate("history.aiReportFailed"), { tone: "danger" }),
      consentFailed: () => showToast(translate("history.aiConsentFailed"), { tone: "danger" }),
    });
    controllers.set(client, controller);
  }
  return controller;
}

const SECTIONS = [["inference", "history.aiInference"], ["recommendation", "history.aiRecommendation"], ["risk", "history.aiRisk"],
  ["unknowns", "history.aiUnknowns"]] as const;

export function AiReportCard({ repositoryId, oid }: { repositoryId: string; oid: string }) {
  const t = useText();
  const reports = useCommitReports();
  const key = reportKey(repositoryId, oid);
  const report = useStore(reports.store, (s) => s.reports.get(key));
  const lookingUp = useStore(reports.store, (s) => s.hydrating.includes(key));
  const prompt = useStore(reports.store, (s) => s.consentPrompt === key);
  useEffect(() => { void reports.loadSaved(repositoryId, oid); }, [reports, repositoryId, oid]);

  const explanation = report?.explanation ?? null;
  const busy = report?.status === "loading" || report?.status === "refreshing" || lookingUp;
  return (
    <section className="vnt-details-section vnt-ai-card" aria-label={t("history.whyHere")}>
      <h3 className="vnt-details-heading">{t("history.whyHere")}</h3>
      {explanation ? (
        <>
          <Badge tone="feature">{t("history.aiSuggestionBadge")}</Badge>
          {reportLines(explanation.result.observed).length > 0 && (
            <>
              <h4 className="vnt-ai-heading">{t("history.aiObserved")}</h4>
              <ul className="vnt-ai-list">{reportLines(explanation.result.observed).map((line, i) => <li key={i}>{line}</li>)}</ul>
            </>
          )}
          {SECTIONS.map(([field, label]) => {
            const lines = reportLines(explanation.result[field]);
            return lines.length === 0 ? null : (
              <div key={field}>
                <h4 className="vnt-ai-heading">{t(label)}</h4>
                {lines.map((line, i) => <p key={i} className="vnt-ai-text">{line}</p>)}
              </div>
            );
          })}
          {report?.error && <Callout tone="danger">{report.error}</Callout>}
          <Button size="sm" loading={report?.status === "refreshing"} onClick={() => void reports.request(repositoryId, oid, true)}>
            {report?.status === "refreshing" ? t("history.aiGenerating") : t("history.aiRegenerateReport")}
          </Button>
        </>
      ) : (
        <>
          <p className="vnt-ai-text vnt-muted">{t("history.aiExplainIntro")}</p>
          {report?.status === "error" && report.error && <Callout tone="danger">{report.error}</Callout>}
          {prompt ? (
            <div className="vnt-ai-consent">
              <p className="vnt-ai-text">{t("history.aiConsentBody")}</p>
              <Button size="sm" variant="primary" onClick={() => void reports.allow(repositoryId, oid, false)}>{t("history.aiConsentAllow")}</Button>
              <Button size="sm" variant="ghost" onClick={reports.notNow}>{t("history.aiConsentNotNow")}</Button>
            </div>
          ) : (
            <Button size="sm" variant="primary" loading={busy} onClick={() => void reports.request(repositoryId, oid, false)}>
              {report?.status === "loading" ? t("history.aiGenerating") : lookingUp ? t("history.aiLoadingSavedReport")
                : report?.status === "error" ? t("common.retry") : t("history.aiGenerateReport")}
            </Button>
          )}
        </>
      )}
    </section>
  );
}
