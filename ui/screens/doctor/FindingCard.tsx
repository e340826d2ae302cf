// One finding: what was found, its evidence, cause and impact, what is at risk, where it can be
// recovered from and the repairs that address it.
import type { DoctorFinding } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { ConfidenceBadge, SeverityBadge } from "../../kit/primitives/Badges";
import { useText } from "../../kit/TextLookup";
import { navigationStore, useNavigation } from "../../stores";
import { findingStatusTone } from "./doctorModel";
import { RecoverySourceList } from "./RecoverySourceList";

export function FindingCard({ finding }: { finding: DoctorFinding }) {
  const t = useText();
  const expert = useNavigation((s) => s.expertMode);
  return (
    <article className="vnt-doctor-card vnt-doctor-finding" aria-label={finding.title} data-finding={finding.id}>
      <header className="vnt-doctor-finding-head">
        <h4 className="vnt-doctor-finding-title">{finding.title}</h4>
        <div className="vnt-doctor-badges">
          <SeverityBadge value={finding.severity} />
          <ConfidenceBadge value={finding.confidence} />
          <Badge tone={findingStatusTone(finding.status)}>{t(`doctor.surface.findings.status.${finding.status}`)}</Badge>
        </div>
      </header>
      <p>{finding.summary}</p>
      {finding.evidence.length > 0 && (
        <section aria-label={t("doctor.evidence")}>
          <h5 className="vnt-doctor-label">{t("doctor.evidence")}</h5>
          <dl className="vnt-doctor-evidence">
            {finding.evidence.map((item) => (
              <div key={item.id} className="vnt-doctor-evidence-item">
                <dt>{item.label}</dt>
                <dd className="vnt-mono vnt-doctor-break">{item.value}</dd>
                {item.rawAvailable && <dd className="vnt-muted">{t("doctor.surface.findings.rawPreserved")}</dd>}
                {item.rawAvailable && expert && (
                  <dd className="vnt-doctor-raw" role="group" aria-label={t("doctor.surface.findings.rawExpert")}>
                    <span className="vnt-doctor-label">{t("doctor.surface.findings.rawExpert")}</span>
                    <pre className="vnt-mono vnt-doctor-break">{item.value}</pre>
                  </dd>
                )}
              </div>
            ))}
          </dl>
        </section>
      )}
      <div className="vnt-doctor-pair">
        <section><h5 className="vnt-doctor-label">{t("doctor.likelyRootCause")}</h5><p>{finding.likelyRootCause}</p></section>
        <section><h5 className="vnt-doctor-label">{t("doctor.impact")}</h5><p>{finding.impact}</p></section>
      </div>
      {finding.atRiskData.length > 0 && (
        <section>
          <h5 className="vnt-doctor-label">{t("doctor.atRiskData")}</h5>
          <div className="vnt-doctor-badges">{finding.atRiskData.map((d, i) => <Badge key={i} tone="warning">{d}</Badge>)}</div>
        </section>
      )}
      <section>
        <h5 className="vnt-doctor-label">{t("doctor.recoverySources")}</h5>
        <RecoverySourceList sources={finding.recoverySources} label={`${t("doctor.recoverySources")}: ${finding.title}`} />
      </section>
      {finding.supportedRepairRecipeIds.length > 0 && (
        <section>
          <h5 className="vnt-doctor-label">{t("doctor.repairRecipes")}</h5>
          <div className="vnt-doctor-badges">
            {finding.supportedRepairRecipeIds.map((id) => (
              <Button key={id} size="sm" onClick={() => navigationStore.getState().setDoctorTab("repair-plans")}>
                {t("doctor.surface.findings.openRepairPlan")} <span className="vnt-mono">{id}</span>
              </Button>
            ))}
          </div>
        </section>
      )}
      {expert && finding.manualAlternatives.length > 0 && (
        <section>
          <h5 className="vnt-doctor-label">{t("doctor.manualAlternatives")}</h5>
          <ul className="vnt-doctor-list vnt-mono">{finding.manualAlternatives.map((m, i) => <li key={i}>{m}</li>)}</ul>
        </section>
      )}
      {finding.falsePositiveNotes && <Callout tone="info" title={t("doctor.falsePositive")}>{finding.falsePositiveNotes}</Callout>}
    </article>
  );
}
