// Stash entries: select one to see it, apply, pop, branch from it, drop it, or clear them all.
import { Archive } from "lucide-react";
import { navigationStore } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { promptStashBranch } from "../../screens/prompts/promptStashBranch";
import { useText } from "../../kit/TextLookup";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { matches } from "./panelModel";
import type { SectionProps } from "./sectionProps";

export function StashSection(props: SectionProps) {
  const { repository, status, filter, preview } = props;
  const t = useText();
  const stashes = status.stashes;
  if (stashes.length === 0) return null;
  const rows = stashes.filter((s) => matches(s.message, filter));
  return (
    <PanelSection id="stashes" title={t("nav.stashes")} count={stashes.length} open={props.open} onToggle={props.onToggle}>
      {rows.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {rows.map((stash) => {
        const parameters = { index: String(stash.index), ...(stash.oid ? { stashOid: stash.oid } : {}) };
        const values = { index: stash.index, message: stash.message };
        const select = () => {
          const nav = navigationStore.getState();
          nav.selectCommit(stash.oid, repository.id);
          if (nav.mode !== "work") nav.setMode("work");
        };
        return (
          <PanelRow key={stash.oid || stash.index} name={stash.message} label={stash.message} mono={false}
            tooltip={t("repoContext.panel.stashTooltip", values)} icon={<Archive className="vnt-icon-sm" />}
            trailing={stash.includesUntracked && <span className="vnt-muted">+u</span>} onActivate={select}
            menu={() => [
              { kind: "heading", text: stash.message },
              { kind: "item", text: t("contextMenu.applyStash"), action: () => preview({ type: "stash-apply", intent: t("stash.applyIntent", values), parameters }) },
              { kind: "item", text: t("contextMenu.popStash"),
                action: () => preview({ type: "stash-apply", intent: t("stash.popIntent", values), parameters: { ...parameters, pop: "true" } }) },
              { kind: "item", text: t("contextMenu.branchFromStash"), action: () => promptStashBranch(repository.id, stash) },
              { kind: "separator" },
              { kind: "item", text: t("contextMenu.dropStash"), danger: true,
                action: () => preview({ type: "stash-drop", intent: t("stash.dropIntent", values), parameters }) },
            ]} />
        );
      })}
      <Button size="sm" variant="danger" onClick={() => preview({ type: "stash-clear", intent: t("stash.clearIntent"), parameters: {} })}>
        {t("stash.clear")}</Button>
    </PanelSection>
  );
}
