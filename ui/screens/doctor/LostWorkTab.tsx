// Lost work: ranked commits no longer reachable from any branch, each recovered to a new branch
// through the operation preview.
import { Archive, Bot, Copy, FileArchive, GitBranch, GitPullRequest, History, Layers, Plane, Search, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { HealthReport, LostWorkCandidate } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { navigationStore, useNavigation } from "../../stores";
import { formatRelativeTime } from "../../text";
import { lostText, reachability, recoveryBranchName } from "./recovery";
import { Paged } from "./Paged";
import { SurfaceFailed } from "./SurfaceFailed";
import { SurfaceFrame, SurfaceSkeleton, useSurface } from "./Surface";

const SOURCE_ICONS: Readonly<Record<string, LucideIcon>> = {
  "flight-recorder": Plane, reflog: History, "dangling-object": Search, "stash-reflog": Layers, capsule: Archive,
  "vantorel-temp-ref": Bot, "provider-pr": GitPullRequest, "sibling-clone": Copy, "patch-archive": FileArchive,
};

export function LostWorkTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const [deep, setDeep] = useState(false);
  const list = useSurface(({ id, deep: walk }: { id: string; deep: boolean }) => client.listLostWork(id, { deep: walk }),
    { id: repositoryId, deep });
  // A recovery ends when its preview closes: the list is read again.
  const preview = useNavigation((s) => s.previewRequest);
  const hadPreview = useRef(false);
  useEffect(() => {
    if (preview) hadPreview.current = true;
    else if (hadPreview.current) {
      hadPreview.current = false;
      list.reload();
    }
  });

  let body;
  if (list.error) body = <SurfaceFailed text={list.error} onRetry={list.reload} />;
  else if (!list.data) body = <SurfaceSkeleton rows={3} />;
  else if (list.data.length === 0) body = <EmptyState title={t("doctor.surface.lostWork.emptyTitle")} body={t("doctor.surface.lostWork.emptyBody")} />;
  else {
    const safeReason = report.safeMode ? t("work.surface.safeMode.disabled") : undefined;
    body = (
      <Paged as="ol" className="vnt-doctor-cards" label={t("doctor.surface.lostWork.list")} items={list.data} render={(candidate, i) => (
        <CandidateCard key={candidate.id} candidate={candidate} rank={i + 1} repositoryId={repositoryId} safeReason={safeReason} />
      )} />
    );
  }
  return (
    <SurfaceFrame label={t("doctor.lostWork")}>
      <div className="vnt-doctor-headline">
        <p>{t("doctor.lostWorkHint")}</p>
        <Button size="sm" variant={deep ? "primary" : "secondary"} aria-pressed={deep} loading={deep && list.loading} onClick={() => setDeep((d) => !d)}>{t("doctor.deepScan")}</Button>
      </div>
      <p className="vnt-muted">{t(deep ? "doctor.surface.lostWork.deepScanActive" : "doctor.surface.lostWork.deepScanHint")}</p>
      {body}
    </SurfaceFrame>
  );
}

function CandidateCard({ candidate, rank, repositoryId, safeReason }: {
  candidate: LostWorkCandidate; rank: number; repositoryId: string; safeReason: string | undefined;
}) {
  const t = useText();
  const [open, setOpen] = useState(false);
  const files = t("doctor.surface.lostWork.files", { count: candidate.changedFiles });
  const held = reachability(candidate);
  const recover = () => {
    const branch = recoveryBranchName(candidate.subject);
    navigationStore.getState().openPreview({
      repositoryId, type: "lost-work-recover",
      intent: t("doctor.surface.lostWork.recoverIntent", { oid: candidate.oid.slice(0, 12), branch }),
      parameters: { candidateOid: candidate.oid, branchName: branch },
    });
  };
  return (
    <li className="vnt-doctor-card" aria-label={candidate.subject} data-oid={candidate.oid}>
      <div className="vnt-doctor-card-head">
        <Badge tone="accent">{t("doctor.surface.lostWork.rank", { n: rank })}</Badge>
        <h3 className="vnt-doctor-card-title vnt-doctor-grow">{candidate.subject}</h3>
        {candidate.unverified && <Badge tone="warning">{t("doctor.surface.lostWork.unverified")}</Badge>}
        <span className="vnt-mono vnt-muted">{candidate.id.slice(0, 10)}</span>
      </div>
      <p className="vnt-muted">
        {[candidate.author, t("doctor.surface.lostWork.committed", { time: formatRelativeTime(candidate.committedAt, t) }),
          lostText(candidate, t)].join(" · ")}
      </p>
      <div className="vnt-doctor-badges">
        {candidate.sources.map((source) => {
          const Icon = SOURCE_ICONS[source] ?? GitBranch;
          return <Badge key={source} tone="neutral" icon={<Icon aria-hidden="true" className="vnt-icon-xs" />}>{t(`doctor.surface.lostWork.sources.${source}`)}</Badge>;
        })}
      </div>
      <p className="vnt-mono">
        {files} <span className="vnt-doctor-added">+{candidate.additions}</span> <span className="vnt-doctor-deleted">−{candidate.deletions}</span>
      </p>
      {candidate.rankReasons.length > 0 && (
        <section>
          <h4 className="vnt-doctor-label">{t("doctor.surface.lostWork.whyRanked")}</h4>
          <ul className="vnt-doctor-list">{candidate.rankReasons.map((reason, i) => <li key={i}>{reason}</li>)}</ul>
        </section>
      )}
      <p className="vnt-doctor-badges">
        {held.kind === "refs" ? (
          <>
            <span>{t("doctor.surface.lostWork.reachableFrom")}:</span>
            {held.refs.map((ref) => <Badge key={ref} tone="outline" className="vnt-mono">{ref}</Badge>)}
          </>
        ) : <span className="vnt-muted">{t(held.kind === "none" ? "doctor.surface.lostWork.notReachable" : "doctor.surface.lostWork.reachabilityUnknown")}</span>}
      </p>
      {candidate.unverified && <Callout tone="warning" title={t("doctor.surface.lostWork.unverifiedTitle")}>{candidate.unverified}</Callout>}
      {candidate.completenessNote && <Callout tone="warning" title={t("doctor.recoverWhyIncomplete")}>{candidate.completenessNote}</Callout>}
      {open && (
        <div className="vnt-doctor-box vnt-mono">
          {files} <span className="vnt-doctor-added">+{candidate.additions}</span> <span className="vnt-doctor-deleted">−{candidate.deletions}</span>
        </div>
      )}
      <div className="vnt-doctor-start">
        <Button size="sm" aria-expanded={open} onClick={() => setOpen((o) => !o)}>{t("doctor.previewCandidate")}</Button>
        <Button size="sm" variant="primary" disabledReason={safeReason} onClick={recover}>{t("doctor.recoverToNewBranch")}</Button>
        <span className="vnt-muted">{t("doctor.surface.lostWork.recoverNote")}</span>
      </div>
    </li>
  );
}
