// The Git runtime card: which Git runs the repository commands, whether it is verified, and the
// runtime problem the environment reports. A failed read shows its error, never an empty card.
import type { EnvironmentReport } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Callout } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { gitRuntimeCard } from "./gitRuntime";
import { SurfaceSkeleton, useSurface } from "./Surface";

export function GitRuntimeCard() {
  const t = useText();
  const client = useCoreClient();
  const environment = useSurface<null, EnvironmentReport>(() => client.getEnvironment(), null);
  return (
    <section className="vnt-doctor-card" aria-label={t("doctor.surface.gitRuntime.title")}>
      {environment.data ? <GitRuntimeBody report={environment.data} /> : (
        <>
          <h3 className="vnt-doctor-card-title">{t("doctor.surface.gitRuntime.title")}</h3>
          {environment.error ? <Callout tone="danger">{environment.error}</Callout> : <SurfaceSkeleton rows={2} />}
        </>
      )}
    </section>
  );
}

function GitRuntimeBody({ report }: { report: EnvironmentReport }) {
  const t = useText();
  const card = gitRuntimeCard(report);
  return (
    <>
      <div className="vnt-doctor-card-head">
        <h3 className="vnt-doctor-card-title">{t("doctor.surface.gitRuntime.title")}</h3>
        {card.source && <Badge tone={card.source.tone}>{t(card.source.key)}</Badge>}
      </div>
      {card.runtime ? (
        <>
          <dl className="vnt-doctor-facts">
            <dt>{t("doctor.surface.gitRuntime.versionLabel")}</dt><dd className="vnt-mono">{card.runtime.version}</dd>
            <dt>{t("doctor.surface.gitRuntime.pathLabel")}</dt><dd className="vnt-mono vnt-doctor-break">{card.runtime.path}</dd>
          </dl>
          <p className={card.runtime.verified ? "vnt-doctor-verified" : "vnt-doctor-unverified"}>
            {t(card.runtime.verified ? "doctor.surface.gitRuntime.verified" : "doctor.surface.gitRuntime.unverified")}
          </p>
          <p className="vnt-muted">{t("doctor.surface.gitRuntime.body")}</p>
        </>
      ) : card.missingKey && <Callout tone="danger">{t(card.missingKey)}</Callout>}
      {card.problem && (
        <Callout tone={card.problem.tone} title={t(card.problem.titleKey)}>
          <p>{t("doctor.surface.gitRuntime.detailLabel")}: {card.problem.detail}</p>
          <p>{t("doctor.surface.gitRuntime.remedyLabel")}: {card.problem.remedy}</p>
        </Callout>
      )}
    </>
  );
}
