// Doctor mode: the active repository's health report and flight events read on entry and on
// every change of repository, the Safe Mode banner, the tab row and the selected tab.
import { useEffect, useState } from "react";
import type { HealthReport } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { ScrollCue } from "../../kit/elements/ScrollCue";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { TabsContent, TabsList, TabsRoot, TabsTrigger } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, summarizeCapsules, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { capsulesBadge, findingsBadge, type CountBadge } from "./doctorModel";
import { CapsulesTab } from "./CapsulesTab";
import { CredentialsTab } from "./CredentialsTab";
import { ExportTab } from "./ExportTab";
import { FindingsTab } from "./FindingsTab";
import { FlightRecorderTab } from "./FlightRecorderTab";
import { LostWorkTab } from "./LostWorkTab";
import { MaintenanceTab } from "./MaintenanceTab";
import { OverviewTab } from "./OverviewTab";
import { RepairHistoryTab } from "./RepairHistoryTab";
import { RepairPlansTab } from "./RepairPlansTab";
import { DOCTOR_SECTIONS, shownDoctorTab, type DoctorTab } from "./sections";
import { SurfaceSkeleton } from "./Surface";

const selectTab = (tab: DoctorTab) => navigationStore.getState().setDoctorTab(tab);

export function DoctorMode() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const id = repository?.id ?? "";
  const report = useAppData((s) => (id ? s.healthByRepo[id] : undefined));
  const tab = shownDoctorTab(useNavigation((s) => s.doctorTab));
  // Only a failed first read is shown here; a failed later read keeps the report on screen.
  const [failedFor, setFailedFor] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!id) return;
    let current = true;
    setFailedFor(null);
    const data = appDataStore.getState();
    void data.loadHealth(client, id).then((read) => { if (current && !read) setFailedFor(id); });
    data.loadFlight(client, id).catch(() => undefined);
    void data.loadCapsules(client, id);
    return () => { current = false; };
  }, [client, id, attempt]);

  const findings = findingsBadge(report);
  const capsuleList = useAppData((s) => (id ? s.capsulesReadByRepo[id] : undefined));
  const capsules = capsulesBadge(summarizeCapsules(capsuleList));
  return (
    <div className="vnt-doctor">
      {report?.safeMode && <SafeModeBanner report={report} />}
      <TabsRoot value={tab} onValueChange={(value) => selectTab(shownDoctorTab(value))} className="vnt-doctor-tabs" activationMode="automatic">
        <ScrollCue className="vnt-doctor-tab-cue">
          <TabsList aria-label={t("doctor.title")} className="vnt-doctor-tab-row">
            {DOCTOR_SECTIONS.map((section) => {
              const badge = section.id === "findings" ? findings : section.id === "capsules" ? capsules : null;
              const trigger = (
                <TabsTrigger key={section.id} value={section.id} disabled={!section.available}
                  aria-describedby={section.available ? undefined : `doctor-tab-reason-${section.id}`}>
                  {t(section.labelKey)}
                  {badge && <TabCount badge={badge} />}
                </TabsTrigger>
              );
              if (section.available) return trigger;
              return (
                <Tooltip key={section.id} content={t(NOT_AVAILABLE_KEY)}>
                  <span className="vnt-doctor-tab-disabled">
                    {trigger}
                    <span id={`doctor-tab-reason-${section.id}`} className="vnt-visually-hidden">{t(NOT_AVAILABLE_KEY)}</span>
                  </span>
                </Tooltip>
              );
            })}
          </TabsList>
        </ScrollCue>
        <TabsContent value={tab} className="vnt-doctor-body">
          {report ? <TabContent tab={tab} repositoryId={id} report={report} />
            : failedFor === id ? <ReportFailed onRetry={() => setAttempt((n) => n + 1)} />
            : tab === "overview" ? <OverviewTab repositoryId={id} report={undefined} /> : <SurfaceSkeleton rows={4} />}
        </TabsContent>
      </TabsRoot>
    </div>
  );
}

function TabContent({ tab, repositoryId, report }: { tab: DoctorTab; repositoryId: string; report: HealthReport }) {
  switch (tab) {
    case "findings": return <FindingsTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "repair-plans": return <RepairPlansTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "capsules": return <CapsulesTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "lost-work": return <LostWorkTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "flight-recorder": return <FlightRecorderTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "performance": return <MaintenanceTab key={repositoryId} repositoryId={repositoryId} report={report} />;
    case "credentials": return <CredentialsTab key={repositoryId} repositoryId={repositoryId} />;
    case "repair-history": return <RepairHistoryTab key={repositoryId} repositoryId={repositoryId} />;
    case "export": return <ExportTab key={repositoryId} repositoryId={repositoryId} />;
    default: return <OverviewTab key={repositoryId} repositoryId={repositoryId} report={report} />;
  }
}

function TabCount({ badge }: { badge: CountBadge }) {
  return <Badge tone={badge.tone} className="vnt-doctor-tab-count">{badge.count}</Badge>;
}

function SafeModeBanner({ report }: { report: HealthReport }) {
  const t = useText();
  return (
    <div className="vnt-doctor-safe-mode" role="status">
      <p className="vnt-doctor-safe-mode-title">{t("health.safeModeOn")}</p>
      <p className="vnt-doctor-safe-mode-reason">{report.safeModeReason || t("doctor.safeModeExplanation")}</p>
      <Button variant="link" size="sm" onClick={() => selectTab("overview")}>{t("doctor.overview")}</Button>
    </div>
  );
}

function ReportFailed({ onRetry }: { onRetry(): void }) {
  const t = useText();
  return (
    <div className="vnt-doctor-column">
      <Callout tone="danger" title={t("doctor.reportFailed")}>
        <Button size="sm" onClick={onRetry}>{t("common.retry")}</Button>
      </Callout>
    </div>
  );
}
