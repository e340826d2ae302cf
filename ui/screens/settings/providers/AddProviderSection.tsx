// "Add a provider account": the provider list with its filter, each offered provider's
// "Install App", "Authorize" and "Use token", the token form, and the custom host line.
import { Search, Server } from "lucide-react";
import { useState } from "react";
import { useStore, type StoreApi } from "zustand";
import { Badge } from "../../../kit/elements/Badge";
import { Button } from "../../../kit/elements/Button";
import { ProviderMark } from "../../../kit/primitives/ProviderMarks";
import { TextInput } from "../../../kit/primitives/Kit";
import { useText } from "../../../kit/TextLookup";
import { useAppData } from "../../../stores";
import { AuthorizationPanel } from "./AuthorizationPanel";
import { buttonProgressKey, isActiveStatus } from "./authorizationFlow";
import { emptyTokenForm, filterCatalogue, PROVIDER_CATALOGUE, type CatalogueEntry, type TokenKind } from "./connectionModel";
import type { ProvidersState } from "./providersController";
import { TokenFormView } from "./TokenFormView";
import { useLocked } from "./useLocked";

export function AddProviderSection({ controller, signedIn }: { controller: StoreApi<ProvidersState>; signedIn: boolean }) {
  const t = useText();
  const [query, setQuery] = useState("");
  const locked = useLocked(controller);
  const form = useStore(controller, (s) => s.form);
  const authorization = useStore(controller, (s) => s.authorization);
  const shown = filterCatalogue(PROVIDER_CATALOGUE, query, t);
  // A new account's panel goes under its provider's row, or at the end when that row is filtered out.
  const orphan = authorization && authorization.accountId.startsWith("new-")
    && !shown.some((entry) => `new-${entry.id}` === authorization.accountId) ? authorization : null;
  return (
    <section className="vnt-providers-block" aria-labelledby="vnt-providers-add">
      <h4 id="vnt-providers-add" className="vnt-settings-section-title">{t("providers.addConnectionTitle")}</h4>
      <p className="vnt-muted">{t("providers.addConnectionHint")}</p>
      <p className="vnt-muted">{t("providers.oauthAccountOnly")}</p>
      <div className="vnt-providers-filter">
        <Search aria-hidden="true" className="vnt-icon-sm vnt-muted" />
        <TextInput type="search" value={query} placeholder={t("providers.findProvider")} aria-label={t("providers.findProvider")}
          onChange={(event) => setQuery(event.target.value)} />
        <span className="vnt-muted" aria-live="polite">{t("providers.providerCount", { visible: shown.length, total: PROVIDER_CATALOGUE.length })}</span>
      </div>
      {shown.length === 0 ? <p className="vnt-muted">{t("providers.noProviderMatch")}</p> : (
        <ul className="vnt-providers-catalogue" aria-label={t("providers.addConnectionTitle")}>
          {shown.map((entry) => <ProviderRow key={entry.id} entry={entry} controller={controller} signedIn={signedIn} locked={locked} />)}
        </ul>
      )}
      {orphan && <AuthorizationPanel authorization={orphan} controller={controller} />}
      {form && <TokenFormView form={form} controller={controller} />}
      <div className="vnt-providers-custom">
        <p className="vnt-muted">{t("providers.customHostNote")}</p>
        <Button size="sm" disabled={locked} onClick={() => controller.getState().openTokenForm(emptyTokenForm("github", true))}>
          {t("providers.addCustomHost")}
        </Button>
      </div>
    </section>
  );
}

function ProviderIcon({ id }: { id: CatalogueEntry["id"] }) {
  if (id === "gitea") return <Server aria-hidden="true" className="vnt-icon-sm" />;
  return <ProviderMark provider={id} className="vnt-icon-sm" />;
}

function ProviderRow({ entry, controller, signedIn, locked }: {
  entry: CatalogueEntry; controller: StoreApi<ProvidersState>; signedIn: boolean; locked: boolean;
}) {
  const t = useText();
  const count = useAppData((s) => s.providerConnections.filter((c) => c.kind === entry.id).length);
  const tokenBlocked = useStore(controller, (s) => s.list.loading || s.action.busy);
  const authorization = useStore(controller, (s) => (s.authorization?.accountId === `new-${entry.id}` ? s.authorization : null));
  const state = controller.getState();
  const running = (install: boolean) => (authorization && authorization.install === install && isActiveStatus(authorization.status)
    ? buttonProgressKey(authorization.status) : null);
  const name = t(`providers.catalog.${entry.id}.name`);
  const kind = entry.id as TokenKind;
  return (
    <li className="vnt-provider-row" aria-label={name}>
      <div className="vnt-provider-row-head">
        <ProviderIcon id={entry.id} />
        <strong>{name}</strong>
        {count > 0 ? <Badge tone="success">{t("providers.accountsConnected", { count })}</Badge>
          : !entry.offered && <Badge tone="outline">{t("providers.comingSoonTag")}</Badge>}
        {entry.app && <Badge tone="accent">{t("providers.recommendedTag")}</Badge>}
      </div>
      <p className="vnt-muted">{t(`providers.catalog.${entry.id}.hint`)}</p>
      {entry.app && <p className="vnt-muted">{t("providers.githubAppPermissions")}</p>}
      {entry.permissionsKey && <p className="vnt-muted">{t(entry.permissionsKey)}</p>}
      <div className="vnt-provider-row-actions">
        {!entry.offered ? <span className="vnt-muted">{t("providers.comingSoonHint")}</span> : (
          <>
            {entry.app && (
              <Button size="sm" variant="primary" tooltip={t("providers.installAppTitle")} disabled={!signedIn || locked}
                onClick={() => void state.authorize(kind, true)}>{t(running(true) ?? "providers.installApp")}</Button>
            )}
            {entry.browser && (
              <Button size="sm" tooltip={t("providers.authorizeTitle")} disabled={!signedIn || locked}
                onClick={() => void state.authorize(kind, false)}>{t(running(false) ?? "providers.authorize")}</Button>
            )}
            <Button size="sm" variant="ghost" tooltip={t("providers.useTokenTitle")} disabled={tokenBlocked}
              onClick={() => state.openTokenForm(emptyTokenForm(kind))}>{t("providers.useToken")}</Button>
          </>
        )}
      </div>
      {authorization && <AuthorizationPanel authorization={authorization} controller={controller} />}
    </li>
  );
}
