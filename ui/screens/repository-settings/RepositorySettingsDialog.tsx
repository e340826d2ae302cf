// The repository settings dialog: open while the navigation store's `repositorySettings` is set,
// built anew for each repository and section asked for. The frame holds the header chips, the
// section navigation with its warning dots, the chosen section and the footer; the author
// identity is read once on opening for the dots, the overview and the identity section.
import { Copy, FolderGit2, GitBranch, Globe } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { Repository } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { restoreFocus } from "../../kit/focus";
import { copyText } from "../../kit/lists/fileLocation";
import { ProviderMark } from "../../kit/primitives/ProviderMarks";
import { StatusDot } from "../../kit/primitives/StatusDot";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData, useNavigation } from "../../stores";
import { nextGroupIndex } from "../settings/navigation";
import { AuthenticationSection } from "./AuthenticationSection";
import { IdentitySection } from "./IdentitySection";
import { OverviewSection } from "./OverviewSection";
import { RemotesSection } from "./RemotesSection";
import {
  hostIcon, primaryRemote, SECTIONS, shownSection, urlHost, warningDots, type IdentityRead, type Section,
} from "./repositorySettings";
import { StateSection } from "./StateSection";

const COPIED_MS = 1400;
const close = () => navigationStore.getState().closeRepositorySettings();

export function RepositorySettingsDialog() {
  const request = useNavigation((s) => s.repositorySettings);
  const repository = useAppData((s) => (request ? s.repositories.find((r) => r.id === request.repositoryId) : undefined));
  if (!request) return null;
  if (!repository) return <GoneDialog />;
  const section = shownSection(request.section);
  return <SettingsFrame key={`${repository.id}\u0000${section}`} repository={repository} initial={section} />;
}

function GoneDialog() {
  const t = useText();
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} size="sm" title={t("repoSettings.title")}
      description={t("repoSettings.repositoryGone")} onCloseAutoFocus={restoreFocus}
      footer={<Button variant="primary" onClick={close}>{t("common.close")}</Button>} />
  );
}

function SettingsFrame({ repository, initial }: { repository: Repository; initial: Section }) {
  const t = useText();
  const client = useCoreClient();
  const [section, setSection] = useState<Section>(initial);
  const [identity, setIdentity] = useState<IdentityRead>({ state: "reading" });
  const [identityAttempt, setIdentityAttempt] = useState(0);
  const status = useAppData((s) => s.statusByRepo[repository.id]);
  const id = repository.id;

  useEffect(() => {
    let current = true;
    if (identityAttempt > 0) setIdentity({ state: "reading" });
    client.getGitAuthorIdentity(id).then((value) => { if (current) setIdentity({ state: "read", value }); },
      (error: unknown) => { if (current) setIdentity({ state: "failed", error }); });
    return () => { current = false; };
  }, [client, id, identityAttempt]);

  useEffect(() => {
    // What the sections read of the store, when nothing has read it yet; Safe Mode from a
    // report, never from a read that failed, found no report or is older than a change.
    const data = appDataStore.getState();
    if (!data.statusReadByRepo[id]) void data.loadStatus(client, id);
    const health = data.healthReadByRepo[id];
    if (!health?.value || health.error || health.stale) void data.loadHealth(client, id);
  }, [client, id]);

  const dots = warningDots(repository.remotes, identity);
  const host = urlHost(primaryRemote(repository.remotes)?.urlRedacted);
  const branch = status?.head.kind === "branch" && status.head.ref ? status.head.ref.replace(/^refs\/heads\//, "") : null;
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} size="xl" onCloseAutoFocus={restoreFocus}
      title={<><span className="vnt-visually-hidden">{t("repoSettings.title")}: </span>{repository.displayName}</>}
      description={t("repoSettings.description")}
      below={(
        <div className="vnt-repo-settings-chips">
          {host && <Badge tone="outline" icon={<HostMark host={host} />}>{host}</Badge>}
          {branch && <Badge tone="outline" icon={<GitBranch aria-hidden="true" className="vnt-icon-xs" />}>{branch}</Badge>}
          <Badge tone="outline" className="vnt-mono" icon={<FolderGit2 aria-hidden="true" className="vnt-icon-xs" />}>{repository.pathAlias}</Badge>
          <CopyPath path={repository.pathAlias} />
        </div>
      )}
      footerStart={(
        <p className="vnt-repo-settings-footer">
          {t("repoSettings.footerScope")} <span className="vnt-mono">.git/config</span>{t("repoSettings.footerScopeTail")}
        </p>
      )}>
      <div className="vnt-settings-layout">
        <SectionNavigation current={section} dots={dots} onChoose={setSection} />
        <div className="vnt-settings-content">
          <SectionPage section={section}>
            {section === "overview" && <OverviewSection repository={repository} identity={identity} onOpen={setSection} />}
            {section === "identity" && <IdentitySection repository={repository} identity={identity}
              onRetry={() => setIdentityAttempt((n) => n + 1)} onSaved={(value) => setIdentity({ state: "read", value })} />}
            {section === "remotes" && <RemotesSection repository={repository} />}
            {section === "authentication" && <AuthenticationSection repository={repository} />}
            {section === "state" && <StateSection repository={repository} />}
          </SectionPage>
        </div>
      </div>
    </DialogFrame>
  );
}

function HostMark({ host }: { host: string }) {
  const icon = hostIcon(host);
  if (icon === "remote") return <Globe aria-hidden="true" className="vnt-icon-xs" />;
  return <ProviderMark provider={icon} className="vnt-icon-xs" data-provider={icon} />;
}

function CopyPath({ path }: { path: string }) {
  const t = useText();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <Button size="xs" variant="ghost" onClick={() => {
      copyText(path);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    }}>
      <Copy aria-hidden="true" className="vnt-icon-xs" />
      {t(copied ? "repoSettings.copied" : "repoSettings.copyPath")}
    </Button>
  );
}

function SectionNavigation({ current, dots, onChoose }: {
  current: Section; dots: { identity: boolean; authentication: boolean }; onChoose(section: Section): void;
}) {
  const t = useText();
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    const index = buttons.current.findIndex((b) => b === document.activeElement);
    const next = index < 0 ? null : nextGroupIndex(event.key, index, SECTIONS.length);
    if (next === null) return;
    event.preventDefault();
    buttons.current[next]?.focus();
    onChoose(SECTIONS[next]);
  };
  return (
    <nav className="vnt-settings-nav" aria-label={t("repoSettings.navigation")}>
      <ul onKeyDown={onKeyDown}>
        {SECTIONS.map((section, index) => {
          const dotted = (section === "identity" && dots.identity) || (section === "authentication" && dots.authentication);
          return (
            <li key={section}>
              <button type="button" ref={(b) => { buttons.current[index] = b; }} className="vnt-settings-nav-item"
                aria-current={section === current ? "page" : undefined} tabIndex={section === current ? 0 : -1} onClick={() => onChoose(section)}>
                <span className="vnt-repo-settings-nav-label">{t(`repoSettings.${section}`)}</span>
                {dotted && <StatusDot tone="warn" label={t("repoSettings.needsAttention")} />}
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}

function SectionPage({ section, children }: { section: Section; children: ReactNode }) {
  const t = useText();
  return (
    <section className="vnt-settings-page" aria-labelledby={`repo-settings-${section}`}>
      <header>
        <h2 id={`repo-settings-${section}`} className="vnt-settings-page-title">{t(`repoSettings.${section}`)}</h2>
        <p className="vnt-settings-page-description">{t(`repoSettings.sectionDesc.${section}`)}</p>
      </header>
      {children}
    </section>
  );
}
