// The mode area: the loading placeholder until the data store is ready, the catalogue failure,
// the bare repository notice, the placeholder of a mode without a repository, or the mode's
// screen. Modes without a screen in this version keep an empty area.
import { Terminal } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { DoctorMode } from "../screens/doctor/DoctorMode";
import { HistoryMode } from "../screens/history/HistoryMode";
import { ReviewMode } from "../screens/review/ReviewMode";
import { ShareModeScreen } from "../screens/share/ShareModeScreen";
import { WorkMode } from "../screens/work/WorkMode";
import { HomeMode } from "./home/HomeMode";
import { errorText } from "../bridge/errors";
import type { Repository } from "../bridge/records";
import type { Mode } from "../stores/navigation";
import { navigationStore, useActiveRepository, useAppData, useNavigation } from "../stores";
import { Badge } from "../kit/elements/Badge";
import { Button } from "../kit/elements/Button";
import { focusedControl, returnFocus } from "../kit/focus";
import { modeEntry } from "../kit/modes";
import { useCoreClient } from "../kit/StartGate";
import { useText } from "../kit/TextLookup";

export function ModeArea({ catalogueFailed, onRetryCatalogue }: { catalogueFailed: boolean; onRetryCatalogue(): void }) {
  const t = useText();
  const ready = useAppData((s) => s.ready);
  const mode = useNavigation((s) => s.mode);
  const active = useActiveRepository();
  const label = t(modeEntry(mode).labelKey);
  // A mode switched while the focus was in the screen it left (Ctrl+3 on a file's row) drops the
  // focus to the page's body with that screen: the new screen takes it, so that a keyboard user
  // goes on from there. Focus elsewhere (the rail, a dialog) stays where it is.
  const area = useRef<HTMLElement>(null);
  const shownMode = useRef(mode);
  useEffect(() => {
    if (shownMode.current === mode) return;
    shownMode.current = mode;
    if (!focusedControl()) returnFocus(area.current);
  }, [mode]);
  let content;
  if (catalogueFailed) {
    content = (
      <div className="vnt-mode-message" role="alert">
        <h1 className="vnt-mode-message-title">{t("startup.catalogueFailedTitle")}</h1>
        <p className="vnt-mode-message-body">{t("startup.catalogueFailedBody")}</p>
        <Button variant="primary" onClick={onRetryCatalogue}>{t("startup.retryCore")}</Button>
      </div>
    );
  } else if (!ready) {
    content = <LoadingPlaceholder />;
  } else if (mode !== "home" && active?.type === "bare") {
    content = <BareNotice repository={active} />;
  } else if (mode !== "home" && !active) {
    content = <NoRepository mode={mode} label={label} />;
  } else {
    content = <ModeScreen mode={mode} />;
  }
  // Focusable by the page alone: the focus's fallback (`FOCUS_FALLBACK`) when a dialog closes
  // whose opener has gone.
  return <section ref={area} className="vnt-mode-area" aria-label={label} tabIndex={-1} data-focus-fallback="">{content}</section>;
}

function LoadingPlaceholder() {
  return (
    <div className="vnt-mode-loading" aria-busy="true">
      <span className="vnt-mode-loading-mark vnt-pulse" aria-hidden="true" />
      <span className="vnt-mode-loading-bar vnt-pulse" aria-hidden="true" />
    </div>
  );
}

function ModeScreen({ mode }: { mode: Mode }) {
  if (mode === "home") return <HomeMode />;
  if (mode === "work") return <WorkMode />;
  if (mode === "history") return <HistoryMode />;
  if (mode === "doctor") return <DoctorMode />;
  if (mode === "review") return <ReviewMode />;
  if (mode === "share") return <ShareMode />;
  return <div className="vnt-mode-empty" />;
}

// Recreated when the signed-in account or the active repository changes.
function ShareMode() {
  const accountId = useAppData((s) => (s.account && s.account.state !== "signed-out" ? s.account.id : ""));
  const repositoryId = useNavigation((s) => s.activeRepoId);
  return <ShareModeScreen key={JSON.stringify([accountId, repositoryId])} />;
}

// Texts as written, not from the catalogue.
function NoRepository({ mode, label }: { mode: Mode; label: string }) {
  const repositories = useAppData((s) => s.repositories);
  const first = repositories[0];
  const text = repositories.length === 0
    ? `Open a repository from this device to use ${label}. Your catalogue is empty. Add one to get started.`
    : `Open one of your ${repositories.length} repositories to use ${label}, or add another.`;
  return (
    <div className="vnt-mode-message" role="region" aria-label={`No repository open: ${label}`} data-mode={mode}>
      <h1 className="vnt-mode-message-title">No repository open</h1>
      <p className="vnt-mode-message-body">{text}</p>
      <div className="vnt-mode-message-actions">
        {first && <Button variant="primary" onClick={() => navigationStore.getState().setActiveRepo(first.id)}>Open {first.displayName}</Button>}
        <Button onClick={() => navigationStore.getState().setAddRepoTab("open")}>Open repository…</Button>
        <Button onClick={() => navigationStore.getState().setCloneOpen(true)}>Clone…</Button>
        <Button onClick={() => navigationStore.getState().setAddRepoTab("discover")}>Discover…</Button>
      </div>
    </div>
  );
}

function BareNotice({ repository }: { repository: Repository }) {
  const t = useText();
  const client = useCoreClient();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const open = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await client.openRepositoryInTerminal(repository.id);
    } catch (error) {
      setFailure(t("bareRepository.openTerminalFailed", { reason: errorText(error) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="vnt-mode-message vnt-bare-notice" role="region" aria-label={t("bareRepository.title")}>
      <Badge tone="outline">{t("bareRepository.badge")}</Badge>
      <h1 className="vnt-mode-message-title">{t("bareRepository.title")}</h1>
      <p className="vnt-mode-message-body">{t("bareRepository.body")}</p>
      <dl className="vnt-bare-path">
        <dt>{t("bareRepository.path")}</dt>
        <dd className="vnt-mono" data-native-context-menu="true">{repository.pathAlias}</dd>
      </dl>
      <p className="vnt-mode-message-body">{t("bareRepository.nextStep")}</p>
      <Button loading={busy} onClick={() => void open()}><Terminal aria-hidden="true" className="vnt-icon-sm" />{t("bareRepository.openTerminal")}</Button>
      {failure && <p className="vnt-field-error" role="alert">{failure}</p>}
    </div>
  );
}
