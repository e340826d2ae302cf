// What the back end reports of Git LFS here; a failed read shows its failure, never a healthy
// or pending state.
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import type { LfsStatus } from "../../bridge/records";
import { useText } from "../../kit/TextLookup";
import { PanelSection } from "./PanelSection";
import type { SectionProps } from "./sectionProps";
import { TerminalButton } from "./TerminalButton";

export function LfsSection(props: SectionProps & { lfs: LfsStatus | undefined; failure: string | null }) {
  const { repository, lfs, failure, preview } = props;
  const t = useText();
  let body;
  if (!lfs && failure) body = <p className="vnt-field-error" role="alert">{failure}</p>;
  else if (lfs && failure) {
    // The newest read failed: what an earlier one answered stays, with why it may be out of date.
    body = <>
      <p className="vnt-field-error" role="alert">{failure}</p>
      <p className="vnt-panel-note">{!lfs.enabled ? t("panel.lfsUnavailable") : lfs.objectCount === 0 ? t("panel.lfsReady")
        : t("panel.lfsTracked", { count: lfs.objectCount })}</p>
    </>;
  } else if (!lfs) body = <p className="vnt-panel-note">{t("panel.lfsLoading")}</p>;
  else if (!lfs.enabled) body = <p className="vnt-panel-note" title={t("panel.lfsUnavailableDetail")}>{t("panel.lfsUnavailable")}</p>;
  else {
    body = <>
      <p className="vnt-panel-note">{lfs.objectCount === 0 ? t("panel.lfsReady") : t("panel.lfsTracked", { count: lfs.objectCount })}</p>
      {lfs.trackedPatterns.length > 0 && <p className="vnt-panel-note vnt-mono">{t("panel.lfsPatterns", { patterns: lfs.trackedPatterns.join(", ") })}</p>}
      {lfs.missingLocal > 0 && (
        <Callout tone="warning" title={t("panel.lfsMissingLocal", { count: lfs.missingLocal })}>
          <p>{t("panel.lfsFetchGuidance")}</p>
          <Button size="sm" onClick={() => preview({ type: "lfs-fetch", intent: t("panel.lfsFetchIntent"), parameters: {} })}>{t("panel.lfsFetch")}</Button>
        </Callout>
      )}
      {lfs.locks.length > 0 && <p className="vnt-panel-note">{t("panel.lfsLocks", { count: lfs.locks.length })}</p>}
      <p className="vnt-panel-note">{t("panel.lfsReadOnly")}</p>
      <TerminalButton repositoryId={repository.id} />
    </>;
  }
  return (
    <PanelSection id="lfs" title={t("nav.lfs")} count={lfs?.enabled ? lfs.objectCount : 0} open={props.open} onToggle={props.onToggle}>
      {body}
    </PanelSection>
  );
}
