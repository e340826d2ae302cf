// One connected account: initials with the provider's mark, name, "Self-hosted", login and host,
// "Test connection" and the account menu, the method and scopes, the status line, the
// organisations or groups, and the panel of a re-authorisation running for it.
import { Globe, KeyRound, MoreHorizontal } from "lucide-react";
import type { StoreApi } from "zustand";
import { useStore } from "zustand";
import type { ProviderConnection } from "../../../bridge/records";
import { Badge } from "../../../kit/elements/Badge";
import { Button } from "../../../kit/elements/Button";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "../../../kit/primitives/Menu";
import { ProviderMark, providerOfWord } from "../../../kit/primitives/ProviderMarks";
import { cx } from "../../../kit/primitives/classes";
import { useText } from "../../../kit/TextLookup";
import { AuthorizationPanel } from "./AuthorizationPanel";
import {
  connectionMethod, displayNameOf, hostOf, initials, isPublicOrigin, lineText, methodLabelKey, organisationsLabelKey, reauthorizeLabelKey,
  reauthorizeOffered, statusLine,
} from "./connectionModel";
import { useLocked } from "./useLocked";
import type { ProvidersState } from "./providersController";

export function ConnectionCard({ connection, controller }: { connection: ProviderConnection; controller: StoreApi<ProvidersState> }) {
  const t = useText();
  const now = Date.now();
  const locked = useLocked(controller);
  const action = useStore(controller, (s) => s.action);
  const authorization = useStore(controller, (s) => (s.authorization?.accountId === connection.id ? s.authorization : null));
  const name = displayNameOf(connection);
  const line = statusLine(connection, now);
  const testing = action.busy && action.kind === "test" && action.connectionId === connection.id;
  const disconnecting = action.busy && action.kind === "disconnect" && action.connectionId === connection.id;
  const organisations = connection.organizations ?? [];
  const scopes = connection.scopes ?? [];
  const state = controller.getState();
  return (
    <li className={cx("vnt-provider-card", `vnt-provider-card-${line.severity}`)} aria-label={name}>
      <div className="vnt-provider-card-head">
        <span className="vnt-provider-initials" aria-hidden="true">
          {initials(connection.displayName, connection.login)}
          <ProviderMark provider={providerOfWord(connection.kind)} className="vnt-provider-initials-mark" />
        </span>
        <div className="vnt-provider-card-who">
          <p className="vnt-provider-card-name">
            <strong>{name}</strong>
            {!isPublicOrigin(connection.origin) && <Badge tone="outline">{t("providers.selfHostedBadge")}</Badge>}
          </p>
          <p className="vnt-muted vnt-mono">{connection.login} / {hostOf(connection.origin)}</p>
        </div>
        <Button size="sm" loading={testing} disabled={locked} onClick={() => void state.test(connection.id)}>
          {t(testing ? "providers.testing" : "providers.test")}
        </Button>
        <MenuRoot>
          <MenuTrigger asChild disabled={locked}>
            <Button variant="ghost" size="iconSm" disabled={locked} aria-label={t("providers.accountMenu", { name })}>
              <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
            </Button>
          </MenuTrigger>
          <MenuContent align="end">
            {reauthorizeOffered(connection, now) && (
              <MenuItem onSelect={() => void state.reauthorize(connection)}>{t(reauthorizeLabelKey(connection))}</MenuItem>
            )}
            <MenuItem className="vnt-menu-item-danger" onSelect={() => void state.disconnect(connection.id)}>{t("providers.disconnect")}</MenuItem>
          </MenuContent>
        </MenuRoot>
      </div>
      <p className="vnt-provider-card-method">
        {connectionMethod(connection) === "token-form" ? <KeyRound aria-hidden="true" className="vnt-icon-xs" /> : <Globe aria-hidden="true" className="vnt-icon-xs" />}
        <span>{t(methodLabelKey(connection))}</span>
        {scopes.length > 0 && <span className="vnt-muted vnt-mono">{scopes.join(" · ")}</span>}
      </p>
      <p className={`vnt-provider-status vnt-provider-status-${line.severity}`}>{lineText(line, t)}</p>
      {organisations.length > 0 && (
        <div className="vnt-provider-orgs" role="group" aria-label={t(organisationsLabelKey(connection.kind))}>
          <span className="vnt-muted">{t(organisationsLabelKey(connection.kind))}</span>
          {organisations.map((org) => <Badge key={org} tone="neutral">{org}</Badge>)}
        </div>
      )}
      {authorization && <AuthorizationPanel authorization={authorization} controller={controller} />}
      {disconnecting && <p role="status" className="vnt-muted">{t("providers.disconnecting")}</p>}
    </li>
  );
}
