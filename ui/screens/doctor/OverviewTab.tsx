// The overview: how healthy the repository is, what work is at risk, the next step, the Git
// runtime, the recovery sources and the capsules.
import { Activity, CircleCheck, LifeBuoy, OctagonAlert, ShieldQuestion, TriangleAlert } from "lucide-react";
import type { HealthReport, HealthStatus } from "../../bridge/records";
import { Badge, HealthBadge, type BadgeTone } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { ConfidenceBadge } from "../../kit/primitives/Badges";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { useText } from "../../kit/TextLookup";
import { formatBytes, formatRelativeTime } from "../../text";
import { navigationStore, summarizeCapsules, useAppData, type CapsuleSummary } from "../../stores";
import { STATUS_TONES } from "./doctorModel";
import { GitRuntimeCard } from "./GitRuntimeCard";
import { RecoverySourceList } from "./RecoverySourceList";
import { ScanButton } from "./ScanButton";
import { isDoctorTabAvailable } from "./sections";
import { SurfaceFrame, SurfaceSkeleton } from "./Surface";

const STATUS_ICONS: Readonly<Record<HealthStatus, typeof Activity>> = {
  healthy: CircleCheck, attention: TriangleAlert, damaged: OctagonAlert, "recovery-required": LifeBuoy, unknown: ShieldQuestion,
};

export function OverviewTab({ repositoryId, report }: { repositoryId: string; report: HealthReport | undefined }) {
  const t = useText();
  // The capsules as the capsule list counts them, as the status bar and the tabs do.
  const capsules = summarizeCapsules(useAppData((s) => s.capsulesReadByRepo[repositoryId]));
  return (
    <SurfaceFrame label={t("doctor.overview")}>
      {report ? <Hero repositoryId={repositoryId} report={report} /> : <SurfaceSkeleton rows={2} />}
      {report && <Figures report={report} capsules={capsules} />}
      {report && report.atRiskWork.length > 0 && (
        <section className="vnt-doctor-card" aria-label={t("doctor.atRiskWork")}>
          <h3 className="vnt-doctor-card-title">{t("doctor.atRiskWork")}</h3>
          <ul className="vnt-doctor-list">{report.atRiskWork.map((text, i) => <li key={i}>{text}</li>)}</ul>
        </section>
      )}
      {report?.recommendedAction && (
        <section className="vnt-doctor-card vnt-doctor-recommended" aria-label={t("doctor.recommendedAction")}>
          <h3 className="vnt-doctor-card-title">{t("doctor.recommendedAction")}</h3>
          <p className="vnt-doctor-strong">{report.recommendedAction.label}</p>
          <p>{report.recommendedAction.description}</p>
          <div><Button size="sm" variant="primary" onClick={() => navigationStore.getState().setDoctorTab("repair-plans")}>
            {t("doctor.surface.overview.openRepairPlan")}</Button></div>
        </section>
      )}
      <GitRuntimeCard />
      {report ? (
        <div className="vnt-doctor-pair">
          <section className="vnt-doctor-card" aria-label={t("doctor.recoverySources")}>
            <h3 className="vnt-doctor-card-title">{t("doctor.recoverySources")}</h3>
            <RecoverySourceList sources={report.recoverySources} label={t("doctor.recoverySources")} />
          </section>
          <CapsuleCard capsules={capsules} />
        </div>
      ) : <SurfaceSkeleton rows={2} />}
    </SurfaceFrame>
  );
}

function Hero({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const Icon = STATUS_ICONS[report.status] ?? ShieldQuestion;
  return (
    <section className="vnt-doctor-card vnt-doctor-hero" aria-label={t("doctor.heroLabel")} data-status={report.status}>
      <span className={`vnt-doctor-tile vnt-tone-${STATUS_TONES[report.status] ?? "neutral"}`} aria-hidden="true"><Icon className="vnt-icon-md" /></span>
      <div className="vnt-doctor-hero-text">
        <div className="vnt-doctor-badges">
          <HealthBadge report={report} />
          <ConfidenceBadge value={report.confidence} />
          {report.safeMode && <Badge tone="warning">{t("health.safeMode")}</Badge>}
        </div>
        <p className="vnt-doctor-hero-line" data-last-scan={report.lastScanAt}>
          {report.status === "healthy" ? t("doctor.surface.overview.healthyBody")
            : t("health.lastScan", { time: formatRelativeTime(report.lastScanAt, t) })}
        </p>
      </div>
      <ScanButton repositoryId={repositoryId} />
    </section>
  );
}

function Figure({ label, value, tone, extra }: { label: string; value: number; tone: BadgeTone; extra?: string }) {
  return (
    <div className={`vnt-doctor-figure vnt-doctor-figure-${tone}`} role="group" aria-label={label}>
      <span className="vnt-doctor-figure-label">{label}</span>
      <span className="vnt-doctor-figure-value">{value}{extra && <span className="vnt-doctor-figure-extra">{extra}</span>}</span>
    </div>
  );
}

function Figures({ report, capsules }: { report: HealthReport; capsules: CapsuleSummary | null }) {
  const t = useText();
  return (
    <div className="vnt-doctor-figures">
      <Figure label={t("doctor.criticalFindings")} value={report.criticalFindings} tone={report.criticalFindings > 0 ? "danger" : "neutral"} />
      <Figure label={t("doctor.atRiskWork")} value={report.atRiskWork.length} tone={report.atRiskWork.length > 0 ? "warning" : "neutral"} />
      {capsules && <Figure label={t("doctor.capsuleStatus")} value={capsules.count} tone="neutral" extra={formatBytes(capsules.totalSizeBytes)} />}
    </div>
  );
}

function CapsuleCard({ capsules }: { capsules: CapsuleSummary | null }) {
  const t = useText();
  const capsulesShown = isDoctorTabAvailable("capsules");
  if (!capsules) return <SurfaceSkeleton rows={2} />;
  const { count, totalSizeBytes, lastCapsuleAt } = capsules;
  return (
    <section className="vnt-doctor-card" aria-label={t("doctor.capsuleStatus")}>
      <h3 className="vnt-doctor-card-title">{t("doctor.capsuleStatus")}</h3>
      {count > 0 ? (
        <>
          <p>{t("doctor.surface.overview.capsulesCount", { count, size: formatBytes(totalSizeBytes) })}</p>
          {lastCapsuleAt && <p className="vnt-muted">{t("doctor.surface.overview.lastCapsule", { time: formatRelativeTime(lastCapsuleAt, t) })}</p>}
        </>
      ) : <p className="vnt-muted">{t("doctor.surface.overview.noCapsules")}</p>}
      <div>
        <Button size="sm" disabledReason={capsulesShown ? undefined : t(NOT_AVAILABLE_KEY)}
          onClick={() => navigationStore.getState().setDoctorTab("capsules")}>{t("doctor.createCapsule")}</Button>
      </div>
    </section>
  );
}
