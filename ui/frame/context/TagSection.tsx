// Tags: create one on the current branch's commit, check one out, push them all, delete one.
import { Tag } from "lucide-react";
import { currentBranch, remoteChoice } from "../../stores/remoteChoice";
import { promptTagCreate } from "../../screens/prompts/promptTagCreate";
import { useText } from "../../kit/TextLookup";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { matches, tagTarget } from "./panelModel";
import type { SectionProps } from "./sectionProps";

export function TagSection(props: SectionProps) {
  const { repository, status, refs, commits, filter, preview } = props;
  const t = useText();
  const tags = refs.filter((r) => r.type === "tag");
  if (tags.length === 0) return null;
  const target = tagTarget(commits, currentBranch(status.head));
  const pushTags = remoteChoice({ remotes: repository.remotes.map((r) => r.name), branch: currentBranch(status.head),
    upstreamRef: status.upstream?.ref }).pushTagsParameters;
  const rows = tags.filter((r) => matches(r.shortName, filter));
  return (
    <PanelSection id="tags" title={t("nav.tags")} count={tags.length} open={props.open} onToggle={props.onToggle}
      add={target ? { label: t("contextMenu.createTag"), run: () => promptTagCreate(repository.id, target.oid, target.shortOid, true) } : undefined}>
      {rows.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {rows.map((ref) => {
        const name = ref.shortName;
        return (
          <PanelRow key={ref.name} name={name} label={name} icon={<Tag className="vnt-icon-sm" />}
            menu={() => [
              { kind: "heading", text: name },
              { kind: "item", text: t("contextMenu.checkout"), action: () => preview({ type: "checkout", intent: t("branch.checkoutIntent", { name }), parameters: { ref: name } }) },
              ...(pushTags ? [{ kind: "item", text: t("repoContext.panel.pushAllTags"),
                action: () => preview({ type: "push", intent: t("repoContext.panel.pushAllTagsIntent", { name: pushTags.remote }), parameters: pushTags }) } as const] : []),
              { kind: "separator" },
              { kind: "item", text: t("common.delete"), danger: true,
                action: () => preview({ type: "tag-delete", intent: t("branch.deleteTagIntent", { name }), parameters: { name } }) },
            ]} />
        );
      })}
    </PanelSection>
  );
}
