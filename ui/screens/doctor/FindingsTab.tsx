// The findings: the repair groups as an accordion (the first open), then the maintenance
// findings, which belong to the performance tab. Long groups are drawn a page at a time.
import { useState } from "react";
import type { DoctorFinding, FindingGroup, HealthReport } from "../../bridge/records";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState, SectionHeader } from "../../kit/elements/Callout";
import { AccordionContent, AccordionItem, AccordionRoot, AccordionTrigger } from "../../kit/primitives/Kit";
import { SeverityBadge } from "../../kit/primitives/Badges";
import { useText } from "../../kit/TextLookup";
import { navigationStore } from "../../stores";
import { maintenanceGroups, repairGroups } from "./doctorModel";
import { FindingCard } from "./FindingCard";
import { Paged } from "./Paged";
import { ScanButton } from "./ScanButton";
import { isDoctorTabAvailable } from "./sections";
import { SurfaceFrame } from "./Surface";

export function FindingsTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const groups = repairGroups(report);
  const maintenance = maintenanceGroups(report).flatMap((g) => g.findings);
  const [open, setOpen] = useState<string[]>(groups[0] ? [groups[0].id] : []);
  return (
    <SurfaceFrame label={t("doctor.findings")}>
      {groups.length === 0 ? (
        <EmptyState title={t("doctor.surface.findings.emptyTitle")} body={t("doctor.surface.findings.emptyBody")}
          actions={<ScanButton repositoryId={repositoryId} />} />
      ) : (<>
        <div className="vnt-doctor-toolbar"><ScanButton repositoryId={repositoryId} /></div>
        <AccordionRoot type="multiple" value={open} onValueChange={setOpen} className="vnt-doctor-card vnt-doctor-groups">
          {groups.map((group) => <GroupItem key={group.id} group={group} open={open.includes(group.id)} />)}
        </AccordionRoot>
      </>)}
      {maintenance.length > 0 && <MaintenanceSection findings={maintenance} />}
    </SurfaceFrame>
  );
}

function GroupItem({ group, open }: { group: FindingGroup; open: boolean }) {
  const t = useText();
  return (
    <AccordionItem value={group.id}>
      <AccordionTrigger>
        <SeverityBadge value={group.severity} />
        <span className="vnt-doctor-group-cause">{group.rootCause}</span>
        <Badge tone="neutral">{t("doctor.surface.findings.groupCount", { count: group.findings.length })}</Badge>
      </AccordionTrigger>
      <AccordionContent>
        {open && <Paged items={group.findings} className="vnt-doctor-findings" render={(finding) => <FindingCard key={finding.id} finding={finding} />} />}
      </AccordionContent>
    </AccordionItem>
  );
}

function MaintenanceSection({ findings }: { findings: readonly DoctorFinding[] }) {
  const t = useText();
  const available = isDoctorTabAvailable("performance");
  return (
    <section className="vnt-doctor-card" aria-label={t("doctor.surface.findings.maintenanceSection")}>
      <SectionHeader title={t("doctor.surface.findings.maintenanceSection")} />
      <Callout tone="info">{t("doctor.surface.findings.maintenanceNote")}</Callout>
      <Paged items={findings} className="vnt-doctor-findings" render={(finding) => (
        <div key={finding.id} className="vnt-doctor-maintenance" data-finding={finding.id}>
          <div className="vnt-doctor-finding-head">
            <span className="vnt-doctor-strong">{finding.title}</span>
            <SeverityBadge value={finding.severity} />
          </div>
          <p>{finding.summary}</p>
          <div>
            <Button size="sm" disabledReason={available ? undefined : t(NOT_AVAILABLE_KEY)}
              onClick={() => navigationStore.getState().setDoctorTab("performance")}>{t("doctor.surface.findings.openPerformance")}</Button>
          </div>
        </div>
      )} />
    </section>
  );
}
