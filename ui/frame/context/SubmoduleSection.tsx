// Submodules: open an initialised one as a nested repository, or update, initialise, sync or
// deinitialise it through the preview.
import { Boxes } from "lucide-react";
import { useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { RepositoryStatus } from "../../bridge/records";
import { appDataStore, navigationStore } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Spinner } from "../../kit/elements/Feedback";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { matches, type PanelMenuEntry } from "./panelModel";
import type { SectionProps } from "./sectionProps";

type Submodule = RepositoryStatus["submodules"][number];

export function SubmoduleSection(props: SectionProps) {
  const { repository, status, filter, preview } = props;
  const t = useText();
  const client = useCoreClient();
  const [opening, setOpening] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const busy = useRef(false);
  const submodules = status.submodules;
  if (submodules.length === 0) return null;

  const open = async (submodule: Submodule) => {
    if (busy.current || !submodule.initialized) return;
    busy.current = true;
    setOpening(submodule.path);
    setFailure(null);
    try {
      const entry = await client.openSubmoduleRepository(repository.id, submodule.path);
      await client.openRepository(entry.id);
      await appDataStore.getState().reloadCatalogue(client);
      const nav = navigationStore.getState();
      nav.openRepoTab(entry.id);
      nav.setMode("work");
    } catch (error) {
      setFailure(`${t("submodule.openFailed")}: ${errorText(error)}`);
    } finally {
      busy.current = false;
      setOpening(null);
    }
  };

  const menu = (submodule: Submodule): PanelMenuEntry[] => {
    const { path } = submodule;
    const update = (intent: string, parameters: Record<string, string>) => () => preview({ type: "submodule-update", intent, parameters });
    return [
      { kind: "heading", text: path },
      { kind: "item", text: opening ? t("submodule.opening") : t("submodule.open"), disabled: !submodule.initialized || opening !== null,
        action: () => void open(submodule) },
      { kind: "separator" },
      submodule.initialized
        ? { kind: "item", text: t("submodule.update"), action: update(t("submodule.updateIntent", { path }), { action: "update-init", rawPath: path }) }
        : { kind: "item", text: t("submodule.initialize"), action: update(t("submodule.initializeIntent", { path }), { action: "update-init", rawPath: path }) },
      { kind: "item", text: t("submodule.updateRecursive"),
        action: update(t("submodule.updateRecursiveIntent", { path }), { action: "update-init", rawPath: path, recursive: "true" }) },
      { kind: "item", text: t("submodule.sync"), action: update(t("submodule.syncIntent", { path }), { action: "sync", rawPath: path }) },
      ...(submodule.initialized ? [{ kind: "separator" } as const, { kind: "item", text: t("submodule.deinitialize"), danger: true,
        action: update(t("submodule.deinitializeIntent", { path }), { action: "deinit", rawPath: path }) } as const] : []),
    ];
  };

  const rows = submodules.filter((s) => matches(s.path, filter));
  return (
    <PanelSection id="submodules" title={t("nav.submodules")} count={submodules.length} open={props.open} onToggle={props.onToggle}>
      {rows.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {rows.map((submodule) => (
        <PanelRow key={submodule.path} name={submodule.path} label={submodule.path} dimmed={!submodule.initialized}
          tooltip={submodule.initialized ? t("submodule.openHint", { path: submodule.path }) : t("submodule.notInitialized")}
          icon={opening === submodule.path ? <Spinner inline /> : <Boxes className="vnt-icon-sm" />}
          trailing={<>
            {submodule.branch && <span className="vnt-muted">{submodule.branch}</span>}
            {submodule.dirty ? <Badge tone="warning">{t("submodule.dirty")}</Badge>
              : !submodule.initialized ? <span className="vnt-muted">{t("submodule.notInitialized")}</span>
                : !submodule.branch ? <span className="vnt-muted">{t("submodule.detached")}</span> : null}
          </>}
          onActivate={submodule.initialized ? () => void open(submodule) : undefined}
          menu={() => menu(submodule)} />
      ))}
      {failure && <p className="vnt-field-error" role="alert">{failure}</p>}
    </PanelSection>
  );
}
