// Repository state: how the clone is shaped and how Git stores it, read-only, with the folder
// revealed in the file manager.
import type { Repository } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { revealKey } from "../../kit/platform";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { useAppData } from "../../stores";
import { Tile } from "./Tiles";

const SHAPES = [
  { field: "isShallow", label: "repoSettings.shallow", yes: "repoSettings.tileShallowYes", no: "repoSettings.tileShallowNo" },
  { field: "isPartialClone", label: "repoSettings.partialClone", yes: "repoSettings.tilePartialYes", no: "repoSettings.tilePartialNo" },
  { field: "sparseCheckout", label: "repoSettings.sparseCheckout", yes: "repoSettings.tileSparseYes", no: "repoSettings.tileSparseNo" },
] as const;

export function StateSection({ repository }: { repository: Repository }) {
  const t = useText();
  const client = useCoreClient();
  const status = useAppData((s) => s.statusByRepo[repository.id]);
  const known = (value: string | undefined) => value || t("repoSettings.unknownValue");
  return (
    <>
      <div className="vnt-repo-settings-tiles">
        <Tile label={t("repoSettings.statCloneType")} value={t(`repoSettings.types.${repository.type}`)} hint={t("repoSettings.tileCloneHint")} />
        <Tile label={t("repoSettings.objectFormat")} value={<span className="vnt-mono">{known(repository.objectFormat)}</span>} hint={t("repoSettings.tileObjectHint")} />
        <Tile label={t("repoSettings.refFormat")} value={<span className="vnt-mono">{known(repository.refFormat)}</span>} hint={t("repoSettings.tileRefHint")} />
        {status && SHAPES.map((shape) => {
          const on = status[shape.field] === true;
          return <Tile key={shape.field} label={t(shape.label)} value={t(on ? "repoSettings.stateYes" : "repoSettings.stateNo")} hint={t(on ? shape.yes : shape.no)} />;
        })}
      </div>
      {!status && <p className="vnt-muted">{t("repoSettings.stateUnread")}</p>}
      <p className="vnt-muted">{t("repoSettings.stateReadOnlyNote")}</p>
      <div className="vnt-repo-settings-actions">
        <Button size="sm" onClick={() => { client.revealRepository(repository.id).catch(() => undefined); }}>
          {t(revealKey(navigator.platform ?? "", navigator.userAgent ?? ""))}
        </Button>
      </div>
    </>
  );
}
