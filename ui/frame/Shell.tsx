// The shell: its start-up order (theme, context-menu rule, the data store's bootstrap, launch,
// appearance, activation of the active repository, background fetch, repository events), the
// keyboard shortcuts, and the layout of the frame.
import { useCallback, useEffect, useState } from "react";
import { errorText } from "../bridge/errors";
import { formatDate } from "../text";
import { appDataStore, navigationStore, useActiveRepository, useAppData, useNavigation } from "../stores";
import { AccountDialogs } from "../screens/account/AccountDialogs";
import { ActivityCentre } from "../screens/operations/ActivityCentre";
import { CommandPalette } from "../screens/operations/CommandPalette";
import { PreviewDialog } from "../screens/operations/PreviewDialog";
import { RepositorySettingsDialog } from "../screens/repository-settings/RepositorySettingsDialog";
import { SettingsDialog } from "../screens/settings/SettingsDialog";
import { ShareOperationPoller } from "../screens/share/ShareOperationPoller";
import { AboutDialog } from "../screens/updates/AboutDialog";
import { LicencesDialog } from "../screens/updates/LicencesDialog";
import { UpdateNotice } from "../screens/updates/UpdateNotice";
import { applyAccessibility } from "../kit/accessibility";
import { ContextColumn } from "./context/ContextColumn";
import { ActionBar } from "../kit/elements/ActionBar";
import { Toasts } from "../kit/elements/Toasts";
import { readNotification } from "./notifications";
import { contextMenuRule } from "./contextMenu";
import { rememberFocus } from "../kit/focus";
import { ModeArea } from "./ModeArea";
import { GitRuntimeGate } from "./onboarding/GitRuntimeGate";
import { OnboardingTour } from "./onboarding/OnboardingTour";
import { AddRepositoryDialog } from "../screens/repositories/AddRepositoryDialog";
import { CloneDialog } from "../screens/repositories/CloneDialog";
import { ModeRail } from "./ModeRail";
import { modeAtPosition, shownMode } from "../kit/modes";
import { CreateWorktreeDialog } from "../screens/prompts/CreateWorktreeDialog";
import { EditCommitMessageDialog } from "../screens/prompts/EditCommitMessageDialog";
import { InteractiveRebaseDialog } from "../screens/prompts/InteractiveRebaseDialog";
import { appearanceFromSettings, followScaleInPage, interfaceScale, setInterfaceScale } from "../kit/scale";
import { shortcutApplies, shortcutFor } from "./shortcuts";
import { finishLaunchOnce, useCoreClient } from "../kit/StartGate";
import { StatusBar } from "./StatusBar";
import { followTheme } from "../kit/theme";
import { TitleBar } from "./TitleBar";
import { RepositoryToolbar } from "./toolbar/RepositoryToolbar";

export const BACKGROUND_FETCH_PERIOD_MS = 30_000;

const repositoryOf = (payload: unknown): string | null => {
  if (typeof payload !== "object" || payload === null) return null;
  const id = (payload as { repositoryId?: unknown }).repositoryId;
  return typeof id === "string" ? id : null;
};

// An open modal dialog of a screen: not the palette nor the activity sheet, not a popover or
// the action bar's question (neither holds the keyboard), and not on its way out.
const screenDialogOpen = () => Array.from(document.querySelectorAll('[role="dialog"], [role="alertdialog"]')).some((dialog) =>
  dialog.getAttribute("data-state") !== "closed" && dialog.getAttribute("aria-modal") !== "false" &&
  !dialog.closest("[data-radix-popper-content-wrapper]") && !dialog.classList.contains("vnt-side-sheet") &&
  !dialog.querySelector(".vnt-palette"));

export function Shell() {
  const client = useCoreClient();
  const ready = useAppData((s) => s.ready);
  const [catalogueFailed, setCatalogueFailed] = useState(false);
  const [bootAttempt, setBootAttempt] = useState(0);
  const active = useActiveRepository();
  const activeUsable = ready && !!active && active.type !== "bare";
  const activeId = active?.id ?? "";
  const mode = useNavigation((s) => s.mode);
  const readerShowsActive = useNavigation((s) => s.mode === "work" && !!s.readerRepoId && s.readerRepoId === s.activeRepoId);
  const repositoryFrame = activeUsable && mode !== "home" && mode !== "share";

  // 1, 2: theme and the context-menu rule.
  useEffect(() => followTheme(), []);
  useEffect(() => followScaleInPage(window, document.documentElement), []);
  useEffect(() => {
    window.addEventListener("contextmenu", contextMenuRule);
    return () => window.removeEventListener("contextmenu", contextMenuRule);
  }, []);

  // 3, 4: the catalogue, then launch_ready once the store is ready or its bootstrap failed.
  useEffect(() => {
    let current = true;
    appDataStore.getState().bootstrap(client).then(
      () => { finishLaunchOnce(client); },
      (error: unknown) => {
        console.error("[vantorel] the repository catalogue could not be loaded:", error);
        if (current) setCatalogueFailed(true);
        finishLaunchOnce(client);
      });
    return () => { current = false; };
  }, [client, bootAttempt]);
  const retryCatalogue = useCallback(() => {
    appDataStore.setState({ ready: false });
    setCatalogueFailed(false);
    setBootAttempt((n) => n + 1);
  }, []);

  // The page's first date format loads the locale's calendar data, far dearer than any later
  // one: done while the page is idle after launch, not in the first list of commits drawn.
  useEffect(() => {
    if (typeof window.requestIdleCallback !== "function") return;
    const handle = window.requestIdleCallback(() => { formatDate(new Date().toISOString()); });
    return () => window.cancelIdleCallback(handle);
  }, []);

  // 5: appearance, never written back.
  useEffect(() => {
    client.getSettings().then((settings) => {
      const appearance = appearanceFromSettings(settings);
      applyAccessibility(appearance);
      setInterfaceScale(appearance.uiScale);
    }, (error: unknown) => console.warn("[vantorel] appearance settings could not be read:", error));
  }, [client]);

  // 6, 7: the active repository's reads and its background fetch.
  useEffect(() => {
    if (!activeUsable) return;
    const data = appDataStore.getState();
    void data.ensureRepo(client, activeId);
    void data.backgroundFetch(client, activeId);
    const fetchNow = () => { void appDataStore.getState().backgroundFetch(client, activeId); };
    const timer = setInterval(() => { if (document.visibilityState !== "hidden") fetchNow(); }, BACKGROUND_FETCH_PERIOD_MS);
    const onVisible = () => { if (document.visibilityState === "visible") fetchNow(); };
    window.addEventListener("focus", fetchNow);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", fetchNow);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [client, activeUsable, activeId]);

  // What the core tells the person: listed in the notification centre.
  useEffect(() => client.subscribe("notification", (payload) => {
    const notification = readNotification(payload);
    if (notification) appDataStore.getState().receiveNotification(notification);
  }), [client]);

  // 8: changes reported by the back end.
  // The active repository is read again at once when the catalogue the page holds can show it,
  // beside the catalogue's own read; otherwise once the catalogue is read again. A catalogue
  // that cannot be read again shows why, and the repository is still read again from the
  // catalogue the page holds.
  useEffect(() => client.subscribe("repository-changed", (payload) => {
    const id = repositoryOf(payload);
    const data = appDataStore.getState();
    if (id) data.noteRepositoryChanged(id);
    const shown = (state: typeof data) => {
      const repo = state.repositories.find((r) => r.id === id);
      return navigationStore.getState().activeRepoId === id && !!repo && repo.type !== "bare";
    };
    const early = !!id && shown(data);
    if (early) void data.refreshRepo(client, id);
    const refresh = () => {
      if (!id) return;
      const now = appDataStore.getState();
      if (!shown(now)) now.invalidateRepoCache(id);
      else if (!early) void now.refreshRepo(client, id);
    };
    void data.reloadCatalogue(client, id).then(refresh, (error: unknown) => {
      console.warn("[vantorel] the repository catalogue could not be read again:", error);
      refresh();
    });
  }), [client]);

  // A stored mode this version cannot show opens at home.
  useEffect(() => {
    const { mode, setMode } = navigationStore.getState();
    if (shownMode(mode) !== mode) setMode(shownMode(mode));
  }, []);

  // The shortcuts: one handler on the window.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event, interfaceScale());
      if (!action) return;
      event.preventDefault();
      const { paletteOpen, activityOpen } = navigationStore.getState();
      if (!shortcutApplies(action, { paletteOpen, activityOpen, screenDialogOpen: screenDialogOpen() })) return;
      switch (action.kind) {
        case "palette":
        case "activity": {
          const nav = navigationStore.getState();
          const opening = action.kind === "palette" ? !nav.paletteOpen : !nav.activityOpen;
          if (opening) rememberFocus(document.activeElement);
          if (action.kind === "palette") nav.setPaletteOpen(opening);
          else nav.setActivityOpen(opening);
          break;
        }
        case "mode": {
          const mode = modeAtPosition(action.position);
          if (mode) navigationStore.getState().setMode(mode);
          break;
        }
        case "scale":
          setInterfaceScale(action.percent);
          client.setUiScale(action.percent).catch((error: unknown) =>
            console.warn("[vantorel] interface scale could not be applied:", errorText(error)));
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [client]);

  return (
    <div className="vnt-frame">
      <ShareOperationPoller />
      <TitleBar />
      <div className="vnt-frame-row">
        <ModeRail />
        <main className="vnt-workspace-column vantorel-workspace" aria-label="Workspace">
          <ActionBar />
          {repositoryFrame && <RepositoryToolbar />}
          <div className="vnt-workspace-row">
            {repositoryFrame && !readerShowsActive && <ContextColumn />}
            <ModeArea catalogueFailed={catalogueFailed} onRetryCatalogue={retryCatalogue} />
          </div>
        </main>
      </div>
      <StatusBar />
      <Toasts />
      <UpdateNotice />
      <PreviewDialog />
      <CommandPalette />
      <ActivityCentre />
      <SettingsDialog />
      <AccountDialogs />
      <RepositorySettingsDialog />
      <AboutDialog />
      <LicencesDialog />
      <InteractiveRebaseDialog />
      <CreateWorktreeDialog />
      <EditCommitMessageDialog />
      <AddRepositoryDialog />
      <CloneDialog />
      <OnboardingTour />
      <GitRuntimeGate />
    </div>
  );
}
