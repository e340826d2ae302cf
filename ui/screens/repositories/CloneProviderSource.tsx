// The clone dialog's provider source: the connected account to browse and one page of the
// repositories it may read; choosing one fills the URL and the folder name. Without a usable
// connection it says where to connect one.
import { useEffect, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ProviderConnection, ProviderRepository } from "../../bridge/records";
import { cloneAddress, projectDescription } from "../repository-settings/providerLink";
import { connectionOption } from "../settings/providers/connectionModel";
import { navigationStore } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { SearchableChoice } from "../../kit/elements/SearchableChoice";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { CLONE_DISCOVERY_LIMIT, cloneableRepositories, listedRepositoryOf } from "./providerCloneModel";

export type RepositoriesRead = { state: "idle" } | { state: "loading" } | { state: "ready"; repositories: ProviderRepository[] }
  | { state: "failed"; error: string };

// One page of the chosen connection's repositories, read again when the connection changes.
export function useCloneRepositories(connectionId: string | null): RepositoriesRead {
  const client = useCoreClient();
  const t = useText();
  const [read, setRead] = useState<RepositoriesRead>({ state: "idle" });
  useEffect(() => {
    if (!connectionId) {
      setRead({ state: "idle" });
      return undefined;
    }
    let live = true;
    setRead({ state: "loading" });
    client.discoverProviderRepositories(connectionId, null, CLONE_DISCOVERY_LIMIT).then(
      (page) => { if (live) setRead({ state: "ready", repositories: cloneableRepositories(page.repositories) }); },
      (error: unknown) => { if (live) setRead({ state: "failed", error: describeError(error, t("clone.providerLoadFailed")).display }); });
    return () => { live = false; };
  }, [client, connectionId, t]);
  return read;
}

export function CloneProviderSource({ usable, connectionsError, connectionId, read, url, onConnection, onRepository, onManage }: {
  usable: readonly ProviderConnection[]; connectionsError: string | null; connectionId: string | null; read: RepositoriesRead; url: string;
  onConnection(id: string): void; onRepository(repository: ProviderRepository): void; onManage(): void;
}) {
  const t = useText();
  // A failed read of the connections is not "no connection".
  if (usable.length === 0 && connectionsError) return <Callout tone="danger">{connectionsError}</Callout>;
  if (usable.length === 0) {
    return (
      <Callout tone="info">
        <p>{t("clone.noProviderConnection")}</p>
        <Button size="sm" onClick={onManage}>{t("clone.manageProviderConnections")}</Button>
      </Callout>
    );
  }
  const repositories = read.state === "ready" ? read.repositories : [];
  const chosen = listedRepositoryOf(url, repositories);
  return (
    <>
      <Field label={t("clone.providerConnection")} hint={t("clone.providerConnectionHint")}>
        {(id) => (
          <SearchableChoice id={id} label={t("clone.providerConnection")} value={connectionId} showDescription
            placeholder={t("clone.chooseProviderConnection")} searchPlaceholder={t("clone.searchProviderConnections")}
            emptyText={t("clone.noProviderConnectionMatches")} onChange={onConnection}
            options={usable.map((c) => connectionOption(c, t))} />
        )}
      </Field>
      {read.state === "failed" && <Callout tone="danger" title={t("clone.providerLoadFailed")}>{read.error}</Callout>}
      <Field label={t("clone.providerRepository")} hint={t("clone.providerTransportHint")}>
        {(id) => (
          <SearchableChoice id={id} label={t("clone.providerRepository")} value={chosen?.providerRepositoryId ?? null} showDescription
            disabled={read.state !== "ready" || repositories.length === 0}
            placeholder={t(read.state === "loading" ? "clone.loadingProviderRepositories" : "clone.chooseProviderRepository")}
            searchPlaceholder={t("clone.searchProviderRepositories")} emptyText={t("clone.noProviderRepositoryMatches")}
            onChange={(id) => { const r = repositories.find((x) => x.providerRepositoryId === id); if (r) onRepository(r); }}
            options={repositories.map((r) => ({ value: r.providerRepositoryId, label: r.fullName, description: projectDescription(r, t),
              keywords: [cloneAddress(r)] }))} />
        )}
      </Field>
    </>
  );
}

export const manageProviderConnections = (close: () => void) => {
  close();
  navigationStore.getState().openSettings("providers");
};
