// Remotes and provider: the remote manager, whose every change goes through the operation
// preview (and closes this dialog), then the provider link panel.
import { Globe } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import type { RemoteInfo, Repository } from "../../bridge/records";
import { VirtualList } from "../../kit/lists/VirtualList";
import { Button } from "../../kit/elements/Button";
import { TextInput } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { navigationStore, safeModeState, useAppData, useNavigation } from "../../stores";
import { ProviderLinkPanel } from "./ProviderLinkPanel";
import {
  addRemoteRequest, pruneRequest, repositoryWriteLockKey, pushTagsRequest, removeRemoteRequest, renameRemoteRequest, setUrlRequest, withoutPrefix, type RemoteRequest,
} from "./repositorySettings";

const REMOTE_ROW = 36;

export function RemotesSection({ repository }: { repository: Repository }) {
  const t = useText();
  const lock = useAppData((s) => repositoryWriteLockKey(safeModeState(s, repository.id)));
  // The preview takes one change at a time: while one is shown or still ending, another
  // would be dropped.
  const previewing = useNavigation((s) => s.previewRequest !== null);
  const locked = lock ? t(lock) : previewing ? t("repoSettings.previewBusy") : undefined;
  const preview = (request: RemoteRequest | null) => {
    if (!request) return;
    // The dialog comes back on this section once the preview closes: the remote just added,
    // renamed or removed shows here, and the next change can follow.
    navigationStore.getState().openPreviewFromRepositorySettings({ repositoryId: repository.id, ...request });
  };
  return (
    <>
      <p className="vnt-muted">{t("remoteManager.body")}</p>
      <RemoteManager remotes={repository.remotes} locked={locked} preview={preview} />
      <ProviderLinkPanel repository={repository} />
    </>
  );
}

function RemoteManager({ remotes, locked, preview }: { remotes: RemoteInfo[]; locked: string | undefined; preview(request: RemoteRequest | null): void }) {
  const t = useText();
  const [selected, setSelected] = useState<string | undefined>(remotes[0]?.name);
  const [name, setName] = useState("");
  const [url, setUrl] = useState("");
  const remote = remotes.find((r) => r.name === selected) ?? remotes[0];
  const add = () => {
    const request = addRemoteRequest(name, url, t);
    if (!request) return;
    setName("");
    setUrl("");
    preview(request);
  };
  return (
    <>
      <section className="vnt-repo-settings-block" aria-labelledby="remote-manager-configured">
        <h3 id="remote-manager-configured" className="vnt-settings-section-title">{t("remoteManager.configured")}</h3>
        {remotes.length === 0 ? <p className="vnt-muted">{t("remoteManager.none")}</p> : (
          <VirtualList count={remotes.length} rowHeight={REMOTE_ROW} maxHeight={REMOTE_ROW * 6} ariaLabel={t("remoteManager.configured")}
            onActivate={(index) => setSelected(remotes[index].name)}
            renderRow={(index) => {
              const r = remotes[index];
              return (
                <button type="button" data-row-focus tabIndex={-1} className="vnt-settings-nav-item vnt-repo-settings-remote"
                  aria-pressed={r.name === remote?.name} aria-label={t("remoteManager.select", { name: r.name })} onClick={() => setSelected(r.name)}>
                  <Globe aria-hidden="true" className="vnt-icon-sm" />
                  <span className="vnt-mono">{r.name}</span>
                  <span className="vnt-muted vnt-repo-settings-url">{r.urlRedacted}</span>
                </button>
              );
            }} />
        )}
      </section>
      <section className="vnt-repo-settings-block" aria-labelledby="remote-manager-add">
        <h3 id="remote-manager-add" className="vnt-settings-section-title">{t("remoteManager.addTitle")}</h3>
        <div className="vnt-repo-settings-inline">
          <TextInput className="vnt-repo-settings-name" value={name} placeholder={t("remoteManager.namePlaceholder")} aria-label={t("remoteManager.name")}
            onChange={(event) => setName(event.target.value)} />
          <TextInput value={url} placeholder={t("remoteManager.urlPlaceholder")} aria-label={t("remoteManager.url")}
            onChange={(event) => setUrl(event.target.value)} onKeyDown={onEnter(() => { if (!locked) add(); })} />
          <Button variant="primary" disabledReason={locked} disabled={!addRemoteRequest(name, url, t)} onClick={add}>{t("remoteManager.add")}</Button>
        </div>
      </section>
      {remote && <SelectedRemote key={remote.name} remote={remote} locked={locked} preview={preview} />}
    </>
  );
}

function SelectedRemote({ remote, locked, preview }: { remote: RemoteInfo; locked: string | undefined; preview(request: RemoteRequest | null): void }) {
  const t = useText();
  const [newName, setNewName] = useState(remote.name);
  const [fetchUrl, setFetchUrl] = useState("");
  const [pushUrl, setPushUrl] = useState("");
  const rename = renameRemoteRequest(remote.name, newName, t);
  const setFetch = setUrlRequest(remote.name, fetchUrl, false, t);
  const setPush = setUrlRequest(remote.name, pushUrl, true, t);
  return (
    <section className="vnt-repo-settings-block vnt-repo-settings-card-column" aria-label={remote.name}>
      <p className="vnt-repo-settings-row-label vnt-mono">{remote.name}</p>
      {remote.defaultBranch && <p className="vnt-muted">{t("remoteManager.defaultBranch", { branch: withoutPrefix(remote.defaultBranch, "refs/heads/") })}</p>}
      <Labelled title={t("remoteManager.rename")}>
        <div className="vnt-repo-settings-inline">
          <TextInput value={newName} aria-label={t("remoteManager.rename")} onChange={(event) => setNewName(event.target.value)}
            onKeyDown={onEnter(() => { if (!locked) preview(rename); })} />
          <Button disabledReason={locked} disabled={!rename} onClick={() => preview(rename)}>{t("common.rename")}</Button>
        </div>
      </Labelled>
      <UrlField title={t("remoteManager.fetchUrl")} current={remote.urlRedacted} value={fetchUrl} onChange={setFetchUrl}
        action={t("remoteManager.setFetchUrl")} request={setFetch} locked={locked} preview={preview} />
      <UrlField title={t("remoteManager.pushUrl")} current={remote.pushUrlRedacted ?? t("remoteManager.pushUrlNotSet")} value={pushUrl}
        onChange={setPushUrl} action={t("remoteManager.setPushUrl")} request={setPush} locked={locked} preview={preview} />
      <div className="vnt-repo-settings-actions">
        <Button disabledReason={locked} onClick={() => preview(pruneRequest(remote.name, t))}>{t("remoteManager.prune")}</Button>
        <Button disabledReason={locked} onClick={() => preview(pushTagsRequest(remote.name, t))}>{t("remoteManager.pushTags")}</Button>
        <Button variant="danger" disabledReason={locked} onClick={() => preview(removeRemoteRequest(remote.name, t))}>{t("remoteManager.remove")}</Button>
      </div>
    </section>
  );
}

function UrlField({ title, current, value, onChange, action, request, locked, preview }: {
  title: string; current: string | undefined; value: string; onChange(value: string): void; action: string;
  request: RemoteRequest | null; locked: string | undefined; preview(request: RemoteRequest | null): void;
}) {
  const t = useText();
  return (
    <Labelled title={title}>
      <p className="vnt-mono vnt-repo-settings-url">{current}</p>
      <p className="vnt-repo-settings-tile-hint">{t("remoteManager.replacementUrlHint")}</p>
      <div className="vnt-repo-settings-inline">
        <TextInput value={value} placeholder={t("remoteManager.replacementUrl")} aria-label={`${title}: ${t("remoteManager.replacementUrl")}`}
          onChange={(event) => onChange(event.target.value)} onKeyDown={onEnter(() => { if (!locked) preview(request); })} />
        <Button disabledReason={locked} disabled={!request} onClick={() => preview(request)}>{action}</Button>
      </div>
    </Labelled>
  );
}

function Labelled({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="vnt-repo-settings-labelled" role="group" aria-label={title}>
      <p className="vnt-repo-settings-tile-label">{title}</p>
      {children}
    </div>
  );
}

const onEnter = (run: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  run();
};
