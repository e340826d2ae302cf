// The settings dialog's "Provider connections" group: the sign-in box while signed out, the
// connected accounts with their health and actions, the add section with the provider list and
// the token form, and the action line. Its state lives in a controller made for the mount; the
// connections are the data store's.
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { Button } from "../../../kit/elements/Button";
import { Callout } from "../../../kit/elements/Callout";
import { useCoreClient } from "../../../kit/StartGate";
import { useText } from "../../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData } from "../../../stores";
import { isSignedIn } from "../../account/account";
import { GroupPage } from "../GroupPage";
import { AddProviderSection } from "./AddProviderSection";
import { ConnectionCard } from "./ConnectionCard";
import { accountSummary } from "./connectionModel";
import { createProvidersController, textOf } from "./providersController";
import { useLocked } from "./useLocked";

const realClock = { now: () => Date.now(), sleep: (ms: number) => new Promise<void>((resolve) => { setTimeout(resolve, ms); }) };

export function ProvidersGroup() {
  const t = useText();
  const client = useCoreClient();
  const controller = useMemo(() => createProvidersController({
    client, clock: realClock,
    reload: () => appDataStore.getState().reloadProviderConnections(client),
    signedIn: () => isSignedIn(appDataStore.getState().account),
  }), [client]);
  useEffect(() => {
    void controller.getState().load();
    // A flow still waiting stops with the page: nothing it answers later is shown.
    return () => controller.getState().stopWaiting();
  }, [controller]);
  const signedIn = useAppData((s) => isSignedIn(s.account));
  const connections = useAppData((s) => s.providerConnections);
  // The store's read of the connections: its error, and whether the empty list was answered.
  const connectionsRead = useAppData((s) => s.providerConnectionsRead);
  const list = useStore(controller, (s) => s.list);
  const action = useStore(controller, (s) => s.action);
  const addAnother = useStore(controller, (s) => s.addAnother);
  const form = useStore(controller, (s) => s.form);
  const authorization = useStore(controller, (s) => s.authorization);
  const locked = useLocked(controller);
  const summary = accountSummary(connections);
  const newAuthorizing = !!authorization && authorization.accountId.startsWith("new-") && authorization.status !== "connected";
  const addShown = connections.length === 0 || addAnother || !!form || newAuthorizing;
  const signIn = () => {
    const nav = navigationStore.getState();
    nav.closeSettings();
    nav.setSignInOpen(true);
  };
  return (
    <GroupPage group="providers">
      {!signedIn && (
        <Callout tone="info">
          <p>{t("providers.productSignInRequired")}</p>
          <Button variant="primary" size="sm" onClick={signIn}>{t("providers.signInToVantorel")}</Button>
        </Callout>
      )}
      <section className="vnt-providers-block" aria-labelledby="vnt-providers-connected">
        <h4 id="vnt-providers-connected" className="vnt-settings-section-title">{t("providers.connectedAccountsTitle")}</h4>
        {connections.length > 0 && <p className="vnt-muted">{t("providers.accountCount", summary)}</p>}
        {connectionsRead.error && <Callout tone="danger">{connectionsRead.error}</Callout>}
        {list.loading && connections.length === 0 ? <p role="status" className="vnt-muted">{t("providers.loadingAccounts")}</p>
          : connections.length === 0 ? (connectionsRead.error ? null : <p className="vnt-muted">{t("providers.noConnections")}</p>) : (
            <ul className="vnt-providers-cards" aria-label={t("providers.connectedAccountsTitle")}>
              {connections.map((connection) => <ConnectionCard key={connection.id} connection={connection} controller={controller} />)}
            </ul>
          )}
      </section>
      {connections.length > 0 && (
        <div className="vnt-providers-manage">
          <div>
            <p>{t("providers.manageAccounts")}</p>
            <p className="vnt-muted">{t("providers.multipleAccountsHint")}</p>
          </div>
          <Button size="sm" aria-pressed={addAnother} disabled={locked}
            onClick={() => controller.getState().setAddAnother(!addAnother)}>
            {t(addAnother ? "common.cancel" : "providers.addAnotherAccount")}
          </Button>
        </div>
      )}
      {addShown && <AddProviderSection controller={controller} signedIn={signedIn} />}
      {action.error && <p role="alert" className="vnt-providers-action vnt-providers-error">{textOf(action.error, t)}</p>}
      {!action.error && action.message && <p role="status" className="vnt-providers-action vnt-providers-success">{textOf(action.message, t)}</p>}
    </GroupPage>
  );
}

