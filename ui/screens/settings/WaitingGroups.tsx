// The groups whose back-end families this version does not serve yet: the account overview
// (its signed-out state, the account the page knows otherwise) and the provider connections.
import { Button } from "../../shell/elements/Button";
import { EmptyState } from "../../shell/elements/Callout";
import { NOT_AVAILABLE_KEY } from "../../shell/availability";
import { useText } from "../../shell/TextLookup";
import { useAppData } from "../../stores";
import { GroupPage } from "./GroupPage";

export function AccountGroup() {
  const t = useText();
  const account = useAppData((s) => (s.account && s.account.state !== "signed-out" ? s.account : null));
  return (
    <GroupPage group="identities">
      {account ? (
        <div className="vnt-settings-card">
          <p className="vnt-settings-card-name">{account.displayName || account.email}</p>
          {account.email && <p className="vnt-mono vnt-muted">{account.email}</p>}
          <p className="vnt-muted">{t("identity.accountDetailsUnavailable")}</p>
        </div>
      ) : (
        <EmptyState title={t("identity.notSignedIn")} className="vnt-settings-empty"
          actions={<Button variant="primary" disabledReason={t(NOT_AVAILABLE_KEY)}>{t("shell.signIn")}</Button>} />
      )}
    </GroupPage>
  );
}

export function ProvidersGroup() {
  const t = useText();
  return (
    <GroupPage group="providers">
      <p className="vnt-muted" role="note">{t(NOT_AVAILABLE_KEY)}</p>
    </GroupPage>
  );
}
