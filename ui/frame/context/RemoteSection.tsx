// Remotes and their fetched branches: fetch a remote, check a remote branch out as a local
// one, merge it, inspect it detached or delete it on the remote. Adding and managing remotes
// open the repository settings on its remotes.
import { Globe, GitBranch } from "lucide-react";
import type { Reference } from "../../bridge/records";
import { navigationStore } from "../../stores";
import { useText } from "../../kit/TextLookup";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { remoteBranchCount, remoteBranchesOf, remoteCheckoutRequest, type PanelMenuEntry } from "./panelModel";
import type { SectionProps } from "./sectionProps";

export function RemoteSection(props: SectionProps) {
  const { repository, status, refs, filter, preview } = props;
  const t = useText();
  const remotes = repository.remotes.map((r) => r.name);
  const openRemotes = () => navigationStore.getState().openRepositorySettings(repository.id, "remotes");
  const manage: PanelMenuEntry = { kind: "item", text: t("repoContext.panel.manageRemotes"), action: openRemotes };
  const branchesOf = (remote: string) => remoteBranchesOf(refs, remote, filter);
  const anyBranch = remotes.some((remote) => branchesOf(remote).length > 0);
  const checkOut = (ref: Reference, remote: string) => preview(remoteCheckoutRequest(ref.shortName, remote, status));
  const branchMenu = (ref: Reference, remote: string): PanelMenuEntry[] => {
    const local = ref.shortName.slice(remote.length + 1);
    const branch = local;
    return [
      { kind: "heading", text: ref.shortName },
      { kind: "item", text: t("contextMenu.checkoutRemoteAsLocal", { local }), action: () => checkOut(ref, remote) },
      { kind: "item", text: t("contextMenu.mergeIntoCurrent", { ref: ref.shortName }),
        action: () => preview({ type: "merge", intent: t("contextMenu.mergeIntoCurrent", { ref: ref.shortName }), parameters: { ref: ref.shortName } }) },
      { kind: "item", text: t("contextMenu.inspectDetached"),
        action: () => preview({ type: "checkout", intent: t("contextMenu.inspectDetachedIntent", { ref: ref.shortName }), parameters: { ref: ref.shortName } }) },
      { kind: "item", text: t("contextMenu.deleteBranch"), danger: true,
        action: () => preview({ type: "remote-branch-delete", intent: t("repoContext.panel.remoteBranchDeleteIntent", { branch, remote }),
          parameters: { remote, branch } }) },
    ];
  };
  return (
    <PanelSection id="remote" title={t("nav.remote")} count={remoteBranchCount(refs)} open={props.open} onToggle={props.onToggle}
      add={{ label: t("repoContext.panel.addRemote"), run: openRemotes }}>
      {!anyBranch && remotes.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {remotes.map((remote) => (
        <div key={remote} className="vnt-panel-group">
          <PanelRow name={remote} label={remote} tooltip={t("repoContext.panel.remoteTooltip", { name: remote })} icon={<Globe className="vnt-icon-sm" />}
            menu={() => [
              { kind: "heading", text: remote },
              { kind: "item", text: t("toolbar.fetch"), action: () => preview({ type: "fetch", intent: t("toolbar.fetchIntent", { remote }), parameters: { remote } }) },
              manage,
            ]} />
          {branchesOf(remote).map((ref) => (
            <PanelRow key={ref.name} name={ref.shortName} label={ref.shortName.slice(remote.length + 1)} dimmed tooltip={ref.name}
              icon={<GitBranch className="vnt-icon-sm" />} onActivate={() => checkOut(ref, remote)} onDoubleActivate={() => checkOut(ref, remote)}
              menu={() => branchMenu(ref, remote)} />
          ))}
        </div>
      ))}
    </PanelSection>
  );
}
