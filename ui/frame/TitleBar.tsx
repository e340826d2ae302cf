// The title bar: logo, the return to a submodule's parent, the repository and branch
// switchers, the palette, activity and notification buttons, and the account control. A press
// on its free area drags the window; a second press within 500 ms toggles maximise.
import { ArrowDown, ArrowUp, Check, ChevronDown, CircleSlash, Command, CornerLeftUp, FolderGit2, GitBranch, ListChecks, Package } from "lucide-react";
import { useMemo, type MouseEvent } from "react";
import { AccountControl } from "../screens/account/AccountControl";
import { navigationStore, useActiveRepository, useAppData, useNavigation } from "../stores";
import { Button } from "../kit/elements/Button";
import { KeyHint } from "../kit/elements/Feedback";
import { createDoublePress } from "./doublePress";
import { rememberFocus } from "../kit/focus";
import { NotificationCentre } from "./NotificationCentre";
import { shortcutHint } from "../kit/platform";
import { MenuContent, MenuItem, MenuLabel, MenuRoot, MenuSeparator, MenuTrigger } from "../kit/primitives/Menu";
import { useCoreClient } from "../kit/StartGate";
import { branchItems, branchName, changeCount, switcherMenu, upstreamBadge } from "./switchers";
import { useText } from "../kit/TextLookup";

const NO_DRAG = "button, a, input, textarea, select, [role='button'], [role='menuitem']";

export function TitleBar() {
  const client = useCoreClient();
  const t = useText();
  const pressAt = useMemo(() => createDoublePress(), []);
  const active = useActiveRepository();
  const repositories = useAppData((s) => s.repositories);
  const parent = active?.type === "submodule" && active.parentRepositoryId
    ? repositories.find((r) => r.id === active.parentRepositoryId) : undefined;

  const press = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest(NO_DRAG)) return;
    if (pressAt(event.timeStamp) === "toggle") {
      event.preventDefault();
      client.toggleWindowMaximize().catch(() => undefined);
      return;
    }
    client.startWindowDrag().catch(() => undefined);
  };

  return (
    <header className="vnt-titlebar" aria-label={t("shell.titleBar")} onMouseDown={press}>
      <span className="vnt-titlebar-logo" aria-label="Vantorel" role="img">
        {/* The chrome is dark in every preset: the mark drawn for dark backgrounds. */}
        <img src="/brand/vantorel-mark-dark.png" alt="" width={20} height={24} />
        <span className="vnt-titlebar-wordmark" aria-hidden="true">Vantorel</span>
      </span>
      {parent && (
        <Button variant="ghost" size="sm" aria-label={t("submodule.returnToParent", { name: parent.displayName })}
          onClick={() => navigationStore.getState().setActiveRepo(parent.id)}>
          <CornerLeftUp aria-hidden="true" className="vnt-icon-sm" />{parent.displayName}
        </Button>
      )}
      <RepositorySwitcher />
      <BranchSwitcher />
      <span className="vnt-titlebar-gap" />
      <Button variant="ghost" size="sm" aria-label={t("shell.commandPalette")} onClick={(event) => {
        rememberFocus(event.currentTarget);
        navigationStore.getState().setPaletteOpen(true);
      }}>
        <Command aria-hidden="true" className="vnt-icon-sm" />{t("shell.commandPalette")}<KeyHint>{shortcutHint("K")}</KeyHint>
      </Button>
      <Button variant="ghost" size="iconSm" aria-label={t("shell.activityCenter")} onClick={(event) => {
        rememberFocus(event.currentTarget);
        navigationStore.getState().setActivityOpen(true);
      }}>
        <ListChecks aria-hidden="true" className="vnt-icon-sm" />
      </Button>
      <NotificationCentre />
      <AccountControl />
    </header>
  );
}

function RepositorySwitcher() {
  const t = useText();
  const active = useActiveRepository();
  const repositories = useAppData((s) => s.repositories);
  const workspaces = useAppData((s) => s.workspaces);
  const statusByRepo = useAppData((s) => s.statusByRepo);
  const openTabIds = useNavigation((s) => s.openTabIds);
  const menu = switcherMenu({ repositories, workspaces, openTabIds, activeRepoId: active?.id ?? "", statusByRepo });
  const count = changeCount(active ? statusByRepo[active.id] : undefined);
  const choose = (id: string) => navigationStore.getState().setActiveRepo(id);

  return (
    <MenuRoot>
      <MenuTrigger asChild>
        <button type="button" className="vnt-switcher" aria-label={`${t("shell.repositorySwitcher")}: ${active?.displayName ?? t("shell.addRepository")}`}>
          {active?.type === "submodule" ? <Package aria-hidden="true" className="vnt-icon-sm" /> : <FolderGit2 aria-hidden="true" className="vnt-icon-sm" />}
          <span className="vnt-switcher-name">{active?.displayName ?? t("shell.addRepository")}</span>
          {count > 0 && <span className="vnt-count-pill" aria-label={t("shell.changes", { count })}>{count}</span>}
          <ChevronDown aria-hidden="true" className="vnt-icon-xs" />
        </button>
      </MenuTrigger>
      <MenuContent>
        <MenuLabel>{menu.heading}</MenuLabel>
        {menu.tabs.map((item) => (
          <MenuItem key={item.id} disabled={item.current} onSelect={() => choose(item.id)}>
            {item.current ? <Check aria-hidden="true" className="vnt-icon-xs" /> : <span className="vnt-menu-check-gap" />}
            <span className="vnt-menu-item-text">{item.name}</span>
            {item.changes > 0 && <span className="vnt-count-pill" aria-label={t("shell.changes", { count: item.changes })}>{item.changes}</span>}
          </MenuItem>
        ))}
        {active && <MenuItem onSelect={() => navigationStore.getState().closeRepoTab(active.id)}>{t("shell.closeRepository")}</MenuItem>}
        {menu.others.length > 0 && <>
          <MenuSeparator />
          <MenuLabel>{t("shell.allRepositories")}</MenuLabel>
          {menu.others.map((item) => (
            <MenuItem key={item.id} onSelect={() => choose(item.id)}>
              <span className="vnt-menu-item-text">{item.name}</span>
              {item.changes > 0 && <span className="vnt-count-pill" aria-label={t("shell.changes", { count: item.changes })}>{item.changes}</span>}
            </MenuItem>
          ))}
        </>}
        <MenuSeparator />
        {INTAKE_ITEMS.map(({ key, open }) => (
          <MenuItem key={key} onSelect={open}>
            <span className="vnt-menu-item-text">{t(`shell.${key}`)}</span>
          </MenuItem>
        ))}
      </MenuContent>
    </MenuRoot>
  );
}

// The same dialogs Home opens: the clone dialog, and the add-repository dialog on its tabs.
const INTAKE_ITEMS = [
  { key: "cloneMenu", open: () => navigationStore.getState().setCloneOpen(true) },
  { key: "openMenu", open: () => navigationStore.getState().setAddRepoTab("open") },
  { key: "createMenu", open: () => navigationStore.getState().setAddRepoTab("create") },
  { key: "discoverMenu", open: () => navigationStore.getState().setAddRepoTab("discover") },
] as const;

function BranchSwitcher() {
  const t = useText();
  const active = useActiveRepository();
  const status = useAppData((s) => (active ? s.statusByRepo[active.id] : undefined));
  const refs = useAppData((s) => (active ? s.refsByRepo[active.id] : undefined));
  const refsError = useAppData((s) => (active ? s.refsReadByRepo[active.id]?.error ?? null : null));
  if (!active || !status) return null;
  const badge = upstreamBadge(status);
  const items = branchItems(refs ?? [], status);
  const checkOut = (name: string) => navigationStore.getState().openPreview({ repositoryId: active.id, type: "checkout",
    intent: t("branch.checkoutIntent", { name }), parameters: { ref: name } });
  return (
    <MenuRoot>
      <MenuTrigger asChild>
        <button type="button" className="vnt-switcher" aria-label={`${t("shell.branchSwitcher")}: ${branchName(status)}`}>
          <GitBranch aria-hidden="true" className="vnt-icon-sm" />
          <span className="vnt-switcher-name">{branchName(status)}</span>
          {badge.kind === "none" && <CircleSlash role="img" aria-label={t("shell.noUpstream")} className="vnt-icon-xs vnt-muted" />}
          {badge.kind === "in-step" && <Check role="img" aria-label={t("shell.branchInSync")} className="vnt-icon-xs vnt-muted" />}
          {badge.kind === "counts" && (
            <span className="vnt-upstream-counts" aria-label={badge.label}>
              {badge.ahead > 0 && <><ArrowUp aria-hidden="true" className="vnt-icon-xs" />{badge.ahead}</>}
              {badge.behind > 0 && <><ArrowDown aria-hidden="true" className="vnt-icon-xs" />{badge.behind}</>}
            </span>
          )}
          <ChevronDown aria-hidden="true" className="vnt-icon-xs" />
        </button>
      </MenuTrigger>
      <MenuContent>
        <MenuLabel>{t("nav.branches")}</MenuLabel>
        {refsError && <div className="vnt-menu-label vnt-field-error" role="alert">{refsError}</div>}
        {items.map((item) => (
          <MenuItem key={item.name} disabled={item.current} onSelect={() => checkOut(item.name)}>
            {item.current ? <Check aria-hidden="true" className="vnt-icon-xs" /> : <span className="vnt-menu-check-gap" />}
            <span className="vnt-menu-item-text">{item.name}</span>
          </MenuItem>
        ))}
      </MenuContent>
    </MenuRoot>
  );
}

