// The repository toolbar: undo, fetch, pull, push, branch, stash, pop, terminal and the
// repository actions. Fetch and ordinary pulls and pushes run at once; rebasing pulls, force
// pushes and the stash changes go through the operation preview.
import { ChevronDown, Download, GitBranch, Search, Terminal, Undo2, Upload, Archive, ArchiveRestore, RefreshCw } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { errorText, describeError } from "../../bridge/errors";
import type { EnvironmentReport, RemoteInfo } from "../../bridge/records";
import { appDataStore, navigationStore, safeModeState, useActiveRepository, useAppData } from "../../stores";
import { afterBackgroundFetch } from "../../stores/backgroundFetch";
import type { PullMode } from "../../stores/remoteChoice";
import { Button } from "../../kit/elements/Button";
import { rememberFocus } from "../../kit/focus";
import { showToast } from "../../kit/elements/toastStore";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { revealKey } from "../../kit/platform";
import { ToolbarSplitButton } from "./ToolbarSplitButton";
import { promptBranchCreate } from "../../screens/prompts/promptBranchCreate";
import { promptStashWithMessage } from "../../screens/prompts/promptStashWithMessage";
import { SAFE_MODE_TEXT, answeredOutcome, createRequestIds, unansweredOutcome, directRunKey, pullRequest, pushRequest, toolbarState, type BusyAction, type Control, type DirectRequest } from "./toolbarModel";

const requestIds = createRequestIds();
const BUSY_LABELS: Record<"fetch" | "pull" | "push", string> = { fetch: "Fetching…", pull: "Pulling…", push: "Pushing…" };

export function RepositoryToolbar() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const id = repository?.id ?? "";
  const status = useAppData((s) => s.statusByRepo[id]);
  const safety = useAppData((s) => safeModeState(s, id));
  const [busy, setBusy] = useState<BusyAction | null>(null);
  // The page's own background fetch holds the repository as a pressed Fetch would.
  const fetchingInBackground = useAppData((s) => s.backgroundFetchRunningByRepo[id] === true);
  const [remoteCheck, setRemoteCheck] = useState<{ repositoryId: string; message: string } | null>(null);
  const [editors, setEditors] = useState<EnvironmentReport["editors"] | null>(null);
  const actionsTrigger = useRef<HTMLButtonElement>(null);
  const remotes = useMemo(() => repository?.remotes.map((r) => r.name) ?? [], [repository]);
  if (!repository) return null;
  const shownBusy = busy ?? (fetchingInBackground ? "fetch" : null);
  const state = toolbarState({ remotes, status, safeMode: safety === "on", safeModeUnknown: safety === "unknown", busy: shownBusy });
  const { branch, choice } = state;
  const reason = (control: Control) => (control.enabled ? undefined
    : control.reasonKey === "safe-mode" ? SAFE_MODE_TEXT
    : control.reasonKey === "safe-mode-unknown" ? t("work.surface.safeMode.unknown")
    : control.reasonKey ? t(control.reasonKey) : undefined);
  const disabled = (control: Control) => !control.enabled && !control.reasonKey;
  const preview = (request: DirectRequest) => navigationStore.getState().openPreview({ repositoryId: id, ...request });

  const runDirect = async (label: "fetch" | "pull" | "push", request: DirectRequest) => {
    const key = directRunKey(id, request);
    const requestId = requestIds.take(key);
    setRemoteCheck(null);
    setBusy(label);
    try {
      const record = await afterBackgroundFetch(id, () => client.executeDirectOperation({ repositoryId: id, ...request, requestId }));
      requestIds.answered(key);
      const remote = request.parameters.remote;
      let check: RemoteInfo["lastAccess"] = null;
      if (record.status !== "succeeded" && remote) {
        await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
        check = appDataStore.getState().repositories.find((r) => r.id === id)?.remotes.find((r) => r.name === remote)?.lastAccess ?? null;
      }
      const outcome = answeredOutcome(t, record.status, request.intent, !!remote, record.redactedError, check);
      if (outcome.kind === "done") {
        if (outcome.resetBackoff) appDataStore.getState().resetBackgroundFetchBackoff(id);
        showToast(outcome.toast, { tone: "success" });
      } else if (outcome.kind === "remote-check") {
        setRemoteCheck({ repositoryId: id, message: outcome.message });
        showToast(outcome.toast, { tone: "danger" });
      } else if (outcome.kind === "failed") {
        showToast(outcome.toast, { tone: "danger" });
      }
    } catch (error) {
      const described = describeError(error, t("repoContext.toolbar.failedFallback", { label }));
      const outcome = unansweredOutcome(described.code, described.display);
      // Only the refusal of the direct path is an answer; any other failure keeps the id for the retry.
      if (outcome.kind === "preview") {
        requestIds.answered(key);
        preview(request);
      } else if (outcome.kind === "failed") {
        showToast(outcome.toast, { tone: "danger" });
      }
    } finally {
      setBusy(null);
    }
  };

  const pull = (mode: PullMode) => {
    const parameters = choice.pullParameters(mode);
    if (!parameters) return;
    const request = pullRequest(branch, parameters, mode);
    if (mode === "rebase") preview(request);
    else void runDirect("pull", request);
  };
  const push = (options: { setUpstream?: boolean; forceWithLease?: boolean } = {}) => {
    const setUpstream = options.setUpstream ?? !status?.upstream;
    const forceWithLease = options.forceWithLease ?? false;
    const parameters = choice.pushParameters({ setUpstream, forceWithLease });
    if (!parameters || !branch) return;
    const request = pushRequest(branch, parameters.remote, parameters, { setUpstream, forceWithLease });
    if (forceWithLease) preview(request);
    else void runDirect("push", request);
  };
  const undo = async () => {
    setBusy("undo");
    try {
      const restored = await appDataStore.getState().undoLastOperation(client, id);
      showToast(restored ? t("toolbar.undone") : t("toolbar.nothingToUndo"), { tone: restored ? "success" : "neutral" });
    } catch (error) {
      showToast(errorText(error), { tone: "danger" });
    } finally {
      setBusy(null);
    }
  };
  const failureToast = (error: unknown) => showToast(errorText(error), { tone: "danger" });
  const readEditors = () => { client.getEnvironment().then((report) => setEditors(report.editors ?? []), () => undefined); };
  const noEditor = !!editors && editors.length > 0 && !editors.some((e) => e.available);
  const firstStash = status?.stashes[0];
  const behind = status?.upstream?.behind ?? 0;
  const ahead = status?.upstream?.ahead ?? 0;
  const previewSuffix = t("repoContext.toolbar.previewSuffix");

  return (
    <div className="vantorel-repo-toolbar vnt-repo-toolbar" role="toolbar" aria-label={t("repoContext.toolbar.label")}>
      <Button size="sm" variant="ghost" tooltip={t("toolbar.undoHint")} loading={busy === "undo"} disabled={shownBusy !== null} onClick={() => void undo()}>
        <Undo2 aria-hidden="true" className="vnt-icon-sm" />{t("toolbar.undo")}</Button>
      <Button size="sm" variant="ghost" disabledReason={reason(state.fetch)} disabled={disabled(state.fetch)} loading={shownBusy === "fetch"}
        onClick={() => choice.fetchParameters && void runDirect("fetch", { type: "fetch", intent: "Fetch", parameters: choice.fetchParameters })}>
        <RefreshCw aria-hidden="true" className="vnt-icon-sm" />{shownBusy === "fetch" ? BUSY_LABELS.fetch : t("toolbar.fetch")}</Button>
      <ToolbarSplitButton reason={reason(state.pull)} disabled={disabled(state.pull)} loading={busy === "pull"} onClick={() => pull("merge")}
        menuLabel={t("common.showMore")} items={[{ label: t("toolbar.pullMerge"), run: () => pull("merge") },
          { label: `${t("toolbar.pullRebase")}${previewSuffix}`, run: () => pull("rebase") },
          { label: t("toolbar.pullFfOnly"), run: () => pull("ff-only") }]}>
        <Download aria-hidden="true" className="vnt-icon-sm" />{busy === "pull" ? BUSY_LABELS.pull : t("toolbar.pull")}
        {behind > 0 && <span className="vnt-toolbar-badge">{behind}</span>}
      </ToolbarSplitButton>
      <ToolbarSplitButton reason={reason(state.push)} disabled={disabled(state.push)} loading={busy === "push"} onClick={() => push()}
        menuLabel={t("common.showMore")} items={[{ label: t("toolbar.push"), run: () => push() },
          { label: t("toolbar.pushSetUpstream"), run: () => push({ setUpstream: true }) }, "separator",
          { label: `${t("toolbar.forcePushLease")}${previewSuffix}`, run: () => push({ setUpstream: false, forceWithLease: true }) }]}>
        <Upload aria-hidden="true" className="vnt-icon-sm" />{busy === "push" ? BUSY_LABELS.push : t("toolbar.push")}
        {ahead > 0 && <span className="vnt-toolbar-badge">{ahead}</span>}
      </ToolbarSplitButton>
      <Button size="sm" variant="ghost" disabledReason={reason(state.branchButton)} onClick={() => promptBranchCreate(id, null, branch ?? "HEAD")}>
        <GitBranch aria-hidden="true" className="vnt-icon-sm" />{t("toolbar.branch")}</Button>
      <ToolbarSplitButton reason={reason(state.stash)} disabled={disabled(state.stash)}
        onClick={() => preview({ type: "stash-create", intent: t("repoContext.toolbar.stashIntent"), parameters: { includeUntracked: "true", keepIndex: "false" } })}
        menuLabel={t("stash.withMessage.menu")} items={[{ label: t("stash.withMessage.menu"), run: () => promptStashWithMessage(id) }]}>
        <Archive aria-hidden="true" className="vnt-icon-sm" />{t("toolbar.stash")}
      </ToolbarSplitButton>
      <Button size="sm" variant="ghost" disabledReason={reason(state.pop)} disabled={disabled(state.pop)}
        onClick={() => firstStash && preview({ type: "stash-apply", intent: t("toolbar.popIntent", { message: firstStash.message }),
          parameters: { index: "0", stashOid: firstStash.oid, pop: "true" } })}>
        <ArchiveRestore aria-hidden="true" className="vnt-icon-sm" />{t("toolbar.pop")}</Button>
      <span className="vnt-toolbar-separator" role="separator" aria-orientation="vertical" />
      <Button size="sm" variant="ghost" tooltip={t("toolbar.terminalHint")} onClick={() => client.openRepositoryInTerminal(id).catch(failureToast)}>
        <Terminal aria-hidden="true" className="vnt-icon-sm" />{t("toolbar.terminal")}</Button>
      {remoteCheck?.repositoryId === id && (
        <Button size="sm" variant="outline" tooltip={remoteCheck.message}
          onClick={() => navigationStore.getState().navigate({ mode: "doctor", repoId: id, doctorTab: "credentials" })}>
          {t("toolbar.remoteNeedsAttention")}</Button>
      )}
      <span className="vnt-toolbar-gap" />
      <MenuRoot onOpenChange={(open) => { if (open) readEditors(); }}>
        <MenuTrigger asChild>
          <Button ref={actionsTrigger} size="sm" variant="ghost">{t("toolbar.actions")}<ChevronDown aria-hidden="true" className="vnt-icon-sm" /></Button>
        </MenuTrigger>
        <MenuContent align="end">
          <MenuItem disabled={noEditor} onSelect={() => { client.openRepositoryInEditor(id).catch(failureToast); }}>{t("contextMenu.openInEditor")}</MenuItem>
          <MenuItem onSelect={() => { client.revealRepository(id).catch(failureToast); }}>
            {t(revealKey(navigator.platform ?? "", navigator.userAgent ?? ""))}</MenuItem>
          <MenuSeparator />
          {/* The menu and its item are gone by the time the dialog closes: it goes back to "Actions". */}
          <MenuItem onSelect={() => { rememberFocus(actionsTrigger.current); navigationStore.getState().openRepositorySettings(id, "overview"); }}>
            {t("toolbar.repoSettings")}</MenuItem>
          {/* Below every item: the editors are read as the menu opens, and their answer must not
              move an item from under the pointer. */}
          {noEditor && <p className="vnt-menu-note">{t("repoContext.toolbar.noEditor")}</p>}
        </MenuContent>
      </MenuRoot>
      <Button size="iconSm" variant="ghost" aria-label={t("common.search")} tooltip={t("shell.commandPalette")}
        onClick={() => navigationStore.getState().setPaletteOpen(true)}><Search aria-hidden="true" className="vnt-icon-sm" /></Button>
    </div>
  );
}
