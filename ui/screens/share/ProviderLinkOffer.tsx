// The repository has no provider link: connect an account, or, when exactly one project of
// the connected accounts matches one of its remotes, link it in one step; otherwise the
// repository settings choose the link.
import { useEffect, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { Repository } from "../../bridge/records";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { rememberFocus } from "../../kit/focus";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { candidateConnections, linkOfferMatch, listConnection, offerRemotesKey, type LinkOffer } from "./linkOffer";
import { ShareEmptyState } from "./ShareEmptyState";
import { useReloadCounter } from "./useReloadCounter";

type Search = { status: "searching" } | { status: "offer"; offer: LinkOffer } | { status: "choice" };

export function ProviderLinkOffer({ repository }: { repository: Repository }) {
  const t = useText();
  const client = useCoreClient();
  const connections = useAppData((s) => s.providerConnections);
  const connectionsError = useAppData((s) => s.providerConnectionsRead.error);
  const [connectionsRead, setConnectionsRead] = useState(false);
  const [search, setSearch] = useState<Search>({ status: "searching" });
  const [linking, setLinking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const candidates = candidateConnections(connections);
  const candidateKey = candidates.map((c) => c.id).join("\u0000");
  // Each catalogue read brings new remote records: the search runs again only when what the
  // match reads of them changed, so that the offer is not drawn again under a press.
  const remotesKey = offerRemotesKey(repository.remotes);

  // The connections are read afresh first (the store may not hold them yet), and again when
  // the person comes back to the window, having connected one elsewhere.
  const reloads = useReloadCounter();
  useEffect(() => {
    let current = true;
    appDataStore.getState().reloadProviderConnections(client).catch(() => undefined)
      .finally(() => { if (current) setConnectionsRead(true); });
    return () => { current = false; };
  }, [client, reloads]);

  useEffect(() => {
    if (!connectionsRead || candidates.length === 0) return;
    let current = true;
    setSearch({ status: "searching" });
    Promise.all(candidates.map((connection) => listConnection(client, connection))).then((listings) => {
      if (!current) return;
      const offer = linkOfferMatch(repository.remotes, listings);
      setSearch(offer ? { status: "offer", offer } : { status: "choice" });
    });
    return () => { current = false; };
    // The candidates are named by their ids, the remotes by their key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, connectionsRead, candidateKey, remotesKey]);

  const openRemotes = (event: { currentTarget: Element }) => {
    rememberFocus(event.currentTarget);
    navigationStore.getState().openRepositorySettings(repository.id, "remotes");
  };
  if (!connectionsRead) return <ShareEmptyState busy title={t("share.linkSearching")} help={t("share.linkSearchingHelp")} />;
  // A failed read of the connections is its error, not "no provider connection".
  if (candidates.length === 0 && connectionsError) {
    return <ShareEmptyState title={t("share.connectionsReadFailed")} error={connectionsError}
      action={<Button onClick={() => appDataStore.getState().reloadProviderConnections(client).catch(() => undefined)}>{t("common.retry")}</Button>} />;
  }
  if (candidates.length === 0) {
    return <ShareEmptyState title={t("share.noProviderConnection")} help={t("share.noProviderConnectionHelp")}
      action={<Button variant="primary" onClick={() => navigationStore.getState().openSettings("providers")}>{t("share.connectProvider")}</Button>} />;
  }
  if (search.status === "searching") return <ShareEmptyState busy title={t("share.linkSearching")} help={t("share.linkSearchingHelp")} />;
  if (search.status === "choice") {
    return <ShareEmptyState title={t("share.noProviderLink")} help={`${t("share.noProviderLinkHelp")} ${t("share.noProviderLinkAdmin")}`}
      action={<Button variant="primary" onClick={openRemotes}>{t("share.wizard.openRemotes")}</Button>} />;
  }
  const { connection, remote, repository: project } = search.offer;
  const link = async () => {
    setLinking(true);
    setFailure(null);
    try {
      await client.linkRepositoryProvider({ repositoryId: repository.id, remoteName: remote.name, connectionId: connection.id,
        providerRepositoryId: project.providerRepositoryId, namespace: project.namespace, name: project.name, webUrl: project.webUrl });
      await appDataStore.getState().loadProviderLinks(client, repository.id);
    } catch (error) {
      setFailure(describeError(error, t("share.linkOfferFailed")).display);
    } finally {
      setLinking(false);
    }
  };
  return (
    <ShareEmptyState title={t("share.linkOfferTitle", { repository: project.fullName })}
      help={<>
        {t("share.linkOfferHelp", { login: connection.login ?? connection.displayName ?? "", repository: project.fullName, remote: remote.name })}
        {failure && <span className="vnt-field-error" role="alert">{failure}</span>}
      </>}
      action={<>
        <Button variant="primary" loading={linking} onClick={() => void link()}>{linking ? t("share.linkOfferBusy") : t("share.linkOfferAction")}</Button>
        <Button onClick={openRemotes} disabled={linking}>{t("share.linkOfferChoose")}</Button>
      </>} />
  );
}
