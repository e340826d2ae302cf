// "Provider repository": the repository's links with "Unlink", the status text, and
// "Link provider repository", which lists what the chosen connection may read (the one exact
// match preselected) in a form that links a remote to a project. Links are stored by the back
// end; the Git remote is never changed. One discovery, link or unlink at a time.
import { ArrowRight, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ProviderConnection, ProviderRepository, Repository } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { SearchableChoice } from "../../kit/elements/SearchableChoice";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useEscapeWithin } from "../../kit/elements/useEscapeWithin";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "../../kit/primitives/Menu";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { usableConnections } from "../settings/providers/connectionModel";
import {
  appendPage, connectionChoiceText, DISCOVERY_PAGE, linkRequest, panelStatusKey, preselect, projectDescription, unlinkedRemotes,
} from "./providerLink";
import { useProviderLinks } from "./useProviderLinks";

interface LinkForm {
  connectionId: string;
  repositories: ProviderRepository[];
  nextCursor: string | null;
  remote: string | null;
  project: string | null;
  suggested: boolean;
}

const LINK_ROW = 34;

type Busy = { kind: "discover" } | { kind: "more" } | { kind: "link" } | { kind: "unlink"; remote: string } | null;
type Note = { tone: "success" | "danger"; text: string } | null;

export function ProviderLinkPanel({ repository }: { repository: Repository }) {
  const t = useText();
  const client = useCoreClient();
  const { read, reload } = useProviderLinks(repository.id);
  const connections = useAppData((s) => s.providerConnections);
  // A failed read of the connections is said as it is, not as "no provider connections".
  const connectionsError = useAppData((s) => s.providerConnectionsRead.error);
  const usable = usableConnections(connections);
  const [form, setForm] = useState<LinkForm | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [note, setNote] = useState<Note>(null);
  const live = useRef(true);
  const formRef = useRef<HTMLDivElement>(null);
  useEscapeWithin(formRef, () => setForm(null), form !== null);
  useEffect(() => {
    live.current = true;
    // The list the links are made through, as it stands now; a failure leaves the last one.
    void appDataStore.getState().reloadProviderConnections(client).catch(() => undefined);
    return () => { live.current = false; };
  }, [client]);

  const links = read.state === "read" ? read.links : [];
  const unlinked = unlinkedRemotes(repository.remotes, links);
  const failed = (error: unknown, fallbackKey: string) => {
    if (live.current) setNote({ tone: "danger", text: describeError(error, t(fallbackKey)).display });
  };
  const run = async (what: NonNullable<Busy>, work: () => Promise<void>, fallbackKey: string) => {
    if (busy) return;
    setBusy(what);
    setNote(null);
    try {
      await work();
    } catch (error) {
      failed(error, fallbackKey);
    } finally {
      if (live.current) setBusy(null);
    }
  };

  const discover = (connection: ProviderConnection) => run({ kind: "discover" }, async () => {
    const page = await client.discoverProviderRepositories(connection.id, null, DISCOVERY_PAGE);
    if (!live.current) return;
    const repositories = appendPage([], page.repositories);
    const chosen = preselect(unlinked, repositories);
    setForm({ connectionId: connection.id, repositories, nextCursor: page.nextCursor ?? null, remote: chosen.remote,
      project: chosen.repositoryId, suggested: chosen.suggested });
  }, "providers.discoveryFailed");

  const loadMore = () => form?.nextCursor && run({ kind: "more" }, async () => {
    const page = await client.discoverProviderRepositories(form.connectionId, form.nextCursor, DISCOVERY_PAGE);
    if (!live.current) return;
    setForm((now) => now && { ...now, repositories: appendPage(now.repositories, page.repositories), nextCursor: page.nextCursor ?? null });
  }, "providers.discoveryFailed");

  const link = () => form && run({ kind: "link" }, async () => {
    const request = linkRequest(repository.id, form.connectionId, form.remote, unlinked, form.project, form.repositories);
    if (!request) throw new Error(t("providers.linkFailed"));
    await client.linkRepositoryProvider(request);
    await reload();
    if (!live.current) return;
    setForm(null);
    setNote({ tone: "success", text: t("providers.linked") });
  }, "providers.linkFailed");

  const unlink = (remote: string) => run({ kind: "unlink", remote }, async () => {
    await client.unlinkRepositoryProvider(repository.id, remote);
    await reload();
    if (live.current) setNote({ tone: "success", text: t("providers.unlinked") });
  }, "providers.unlinkFailed");

  const openConnections = () => {
    const nav = navigationStore.getState();
    nav.closeRepositorySettings();
    nav.openSettings("providers");
  };

  return (
    <section className="vnt-repo-settings-block vnt-repo-settings-card-column" aria-labelledby="provider-link-title">
      <h3 id="provider-link-title" className="vnt-settings-section-title">{t("repoSettings.providerLink")}</h3>
      {read.state === "reading" && <p role="status" className="vnt-muted">{t("repoSettings.readingProviderLinks")}</p>}
      {read.state === "failed" && (
        <Callout tone="danger" title={t("repoSettings.providerLinksUnavailable")}>
          <p>{read.error}</p>
          <Button size="sm" onClick={() => void reload()}>{t("common.retry")}</Button>
        </Callout>
      )}
      {read.state === "read" && (
        <>
          {connectionsError && usable.length === 0 ? <Callout tone="danger">{connectionsError}</Callout>
            : <p className="vnt-muted">{t(panelStatusKey(links, usable))}</p>}
          {links.length === 0 && usable.length === 0 && !connectionsError && (
            <div className="vnt-repo-settings-actions">
              <Button size="sm" onClick={openConnections}>{t("repoSettings.openProviderConnections")}</Button>
            </div>
          )}
          {links.length > 0 && (
            <VirtualList count={links.length} rowHeight={LINK_ROW} maxHeight={LINK_ROW * 6} ariaLabel={t("repoSettings.linkedProjects")}
              onActivate={(index) => { if (!busy) void unlink(links[index].remoteName); }}
              renderRow={(index) => {
                const l = links[index];
                return (
                  <div className="vnt-repo-settings-link">
                    <span className="vnt-mono">{l.remoteName}</span>
                    <ArrowRight aria-hidden="true" className="vnt-icon-xs vnt-muted" />
                    <span className="vnt-mono">{l.namespace}/{l.name}</span>
                    <Button size="xs" variant="ghost" data-row-focus tabIndex={-1} loading={busy?.kind === "unlink" && busy.remote === l.remoteName}
                      disabled={!!busy} aria-label={`${t("providers.unlink")} ${l.remoteName}`} onClick={() => void unlink(l.remoteName)}>
                      {t("providers.unlink")}
                    </Button>
                  </div>
                );
              }} />
          )}
          {!form && unlinked.length > 0 && usable.length > 0 && (
            <div className="vnt-repo-settings-actions">
              {usable.length === 1 ? (
                <Button variant="primary" size="sm" loading={busy?.kind === "discover"} disabled={!!busy} onClick={() => void discover(usable[0])}>
                  {t("repoSettings.linkProject")}
                </Button>
              ) : (
                <MenuRoot>
                  <MenuTrigger asChild disabled={!!busy}>
                    <Button variant="primary" size="sm" loading={busy?.kind === "discover"} disabled={!!busy}>
                      {t("repoSettings.linkProject")}<ChevronDown aria-hidden="true" className="vnt-icon-xs" />
                    </Button>
                  </MenuTrigger>
                  <MenuContent>
                    {usable.map((c) => <MenuItem key={c.id} onSelect={() => void discover(c)}>{connectionChoiceText(c, t)}</MenuItem>)}
                  </MenuContent>
                </MenuRoot>
              )}
            </div>
          )}
          {unlinked.length === 0 && usable.length > 0 && <p className="vnt-muted">{t("repoSettings.noRemoteToLink")}</p>}
        </>
      )}
      {form && (
        <div ref={formRef} className="vnt-repo-settings-link-form" role="group" aria-label={t("repoSettings.linkProject")}>
          {form.suggested && <Callout tone="success">{t("providers.exactMatchSuggested")}</Callout>}
          <label className="vnt-repo-settings-labelled">
            <span className="vnt-repo-settings-tile-label">{t("repoSettings.remoteToLink")}</span>
            <SelectRoot value={form.remote ?? undefined} onValueChange={(remote) => setForm({ ...form, remote })}>
              <SelectTrigger aria-label={t("repoSettings.remoteToLink")}><SelectValue /></SelectTrigger>
              <SelectContent>
                {unlinked.map((r) => <SelectItem key={r.name} value={r.name}>{r.name}</SelectItem>)}
              </SelectContent>
            </SelectRoot>
          </label>
          <div className="vnt-repo-settings-labelled">
            <span className="vnt-repo-settings-tile-label">{t("repoSettings.providerProject")}</span>
            {form.repositories.length === 0 ? <p className="vnt-muted">{t("repoSettings.noProviderProjects")}</p> : (
              <SearchableChoice label={t("repoSettings.providerProject")} value={form.project} showDescription
                placeholder={t("clone.chooseProviderRepository")} searchPlaceholder={t("clone.searchProviderRepositories")}
                emptyText={t("clone.noProviderRepositoryMatches")} onChange={(project) => setForm({ ...form, project })}
                options={form.repositories.map((r) => ({ value: r.providerRepositoryId, label: r.fullName, description: projectDescription(r, t) }))} />
            )}
          </div>
          <div className="vnt-repo-settings-actions">
            <Button variant="primary" size="sm" loading={busy?.kind === "link"} disabled={!!busy || !form.remote || !form.project}
              onClick={() => void link()}>{t("repoSettings.linkProject")}</Button>
            {form.nextCursor && (
              <Button size="sm" loading={busy?.kind === "more"} disabled={!!busy} onClick={() => void loadMore()}>{t("providers.loadMoreRepositories")}</Button>
            )}
            <Button size="sm" variant="ghost" disabled={busy?.kind === "link"} onClick={() => setForm(null)}>{t("common.cancel")}</Button>
          </div>
          <p className="vnt-muted">{t("repoSettings.providerLinkBoundaryShort")}</p>
        </div>
      )}
      {note && <p role={note.tone === "danger" ? "alert" : "status"} className={`vnt-repo-settings-note vnt-repo-settings-note-${note.tone}`}>{note.text}</p>}
    </section>
  );
}
