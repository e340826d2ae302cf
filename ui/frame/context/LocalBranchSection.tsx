// Local branches: check out (through a stash when the tree has changes), create, push, tracking,
// rename in place and delete, each through the preview or a prompt.
import { Check, GitBranch } from "lucide-react";
import { useState } from "react";
import { navigationStore } from "../../stores";
import { currentBranch, remoteChoice } from "../../stores/remoteChoice";
import { useText } from "../../kit/TextLookup";
import { BranchTrackingDialog } from "../../screens/prompts/BranchTrackingDialog";
import { promptBranchCreate } from "../../screens/prompts/promptBranchCreate";
import { isValidBranchName } from "../../screens/prompts/rules";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { checkoutRequest, localBranches, type PanelMenuEntry } from "./panelModel";
import type { SectionProps } from "./sectionProps";
import type { Reference } from "../../bridge/records";

export function LocalBranchSection(props: SectionProps) {
  const { repository, status, refs, filter, preview } = props;
  const t = useText();
  const [renaming, setRenaming] = useState<string | null>(null);
  const [tracking, setTracking] = useState<string | null>(null);
  const current = currentBranch(status.head);
  const all = refs.filter((r) => r.type === "local-branch");
  const rows = localBranches(refs, filter);
  const remotes = repository.remotes.map((r) => r.name);
  const checkOut = (name: string) => { if (name !== current) preview(checkoutRequest(name, status)); };

  const menu = (ref: Reference): PanelMenuEntry[] => {
    const name = ref.shortName;
    const upstream = ref.upstream ?? null;
    const push = remoteChoice({ remotes, branch: name, upstreamRef: upstream ? `refs/remotes/${upstream.replace(/^refs\/remotes\//, "")}` : null })
      .pushParameters();
    return [
      { kind: "heading", text: name },
      ...(name !== current ? [{ kind: "item", text: t("contextMenu.checkout"), action: () => checkOut(name) } as const] : []),
      { kind: "item", text: t("contextMenu.createBranch"), action: () => promptBranchCreate(repository.id, name, name) },
      { kind: "item", text: t("contextMenu.createWorktree"),
        action: () => navigationStore.getState().setCreateWorktreeFor({ repositoryId: repository.id, startPoint: name }) },
      { kind: "separator" },
      ...(push ? [{ kind: "item", text: t("contextMenu.pushBranch"),
        action: () => preview({ type: "push", intent: t("branch.pushIntent", { name }), parameters: push }) } as const] : []),
      { kind: "item", text: upstream ? t("repoPrompts.tracking.change") : t("contextMenu.setUpstream"), action: () => setTracking(name) },
      { kind: "separator" },
      { kind: "item", text: t("contextMenu.renameBranch"), action: () => setRenaming(name) },
      { kind: "item", text: t("contextMenu.deleteBranch"), danger: true, disabled: name === current,
        action: () => preview({ type: "branch-delete", intent: t("branch.deleteIntent", { name }), parameters: { name } }) },
    ];
  };

  return (
    <PanelSection id="local" title={t("nav.local")} count={all.length} open={props.open} onToggle={props.onToggle}>
      {rows.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {rows.map((ref) => {
        const name = ref.shortName;
        if (renaming === name) return <RenameField key={name} name={name} onDone={(next) => {
          setRenaming(null);
          if (next !== null) preview({ type: "branch-rename", intent: t("repoContext.panel.renameIntent", { old: name, new: next }),
            parameters: { oldName: name, newName: next } });
        }} />;
        const ahead = ref.aheadBehind?.ahead ?? 0;
        const behind = ref.aheadBehind?.behind ?? 0;
        return (
          <PanelRow key={ref.name} name={name} label={name} active={name === current}
            icon={name === current ? <Check aria-label={t("contextMenu.checkout")} className="vnt-icon-sm" /> : <GitBranch className="vnt-icon-sm" />}
            trailing={(ahead > 0 || behind > 0) && <span className="vnt-muted">{ahead > 0 ? `↑${ahead}` : ""}{behind > 0 ? ` ↓${behind}` : ""}</span>}
            onActivate={() => checkOut(name)} onDoubleActivate={() => checkOut(name)}
            onPointerEnter={() => navigationStore.getState().setHoveredBranch(name)}
            onPointerLeave={() => navigationStore.getState().setHoveredBranch(null)}
            menu={() => menu(ref)} />
        );
      })}
      {tracking && <BranchTrackingDialog repository={repository} branch={tracking} onClose={() => setTracking(null)} />}
    </PanelSection>
  );
}

function RenameField({ name, onDone }: { name: string; onDone(next: string | null): void }) {
  const t = useText();
  const [text, setText] = useState(name);
  return (
    <input className="vnt-input vnt-mono vnt-panel-rename" autoFocus value={text} aria-label={t("repoContext.panel.renameField", { name })}
      onChange={(event) => setText(event.target.value)} onBlur={() => onDone(null)}
      onKeyDown={(event) => {
        if (event.key === "Escape") { event.preventDefault(); onDone(null); }
        if (event.key !== "Enter") return;
        event.preventDefault();
        const next = text.trim();
        if (isValidBranchName(next) && next !== name) onDone(next);
      }} />
  );
}
