// The settings dialog's "Account overview" group: who is signed in, the account's devices and
// organisations, and this session. Read-only apart from "Edit profile".
import { ExternalLink, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ProductAccount } from "../../bridge/records";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { accountOverviewCache, navigationStore, overviewFor, useAccountOverview, useAppData } from "../../stores";
import { formatRelativeTime } from "../../text";
import { GroupPage } from "../settings/GroupPage";
import { accountName, isSignedIn, roleText, sessionRows, shownDevices, unavailableSections, type OverviewDetail } from "./account";
import { accountScreenStore } from "./store";

const ORGANISATION_ROW_HEIGHT = 44;
const ORGANISATIONS_MAX_HEIGHT = 10 * ORGANISATION_ROW_HEIGHT;

type AccountRead = { state: "reading" } | { state: "read"; account: ProductAccount | null } | { state: "failed" };

export function AccountOverviewGroup() {
  const t = useText();
  const client = useCoreClient();
  const stored = useAppData((s) => s.account);
  const [read, setRead] = useState<AccountRead>({ state: "reading" });
  useEffect(() => {
    let live = true;
    client.getProductAccount().then((account) => { if (live) setRead({ state: "read", account }); },
      () => { if (live) setRead({ state: "failed" }); });
    return () => { live = false; };
  }, [client]);
  const account = read.state === "read" ? read.account : stored;
  const signIn = () => {
    navigationStore.getState().closeSettings();
    navigationStore.getState().setSignInOpen(true);
  };
  return (
    <GroupPage group="identities">
      {isSignedIn(account) ? <>
        <AccountPanel account={account} />
        {read.state === "failed" && <Callout tone="warning">{t("accountOverview.stale")}</Callout>}
      </> : (
        <EmptyState title={t("identity.notSignedIn")} className="vnt-settings-empty"
          actions={<Button variant="primary" onClick={signIn}>{t("shell.signIn")}</Button>} />
      )}
    </GroupPage>
  );
}

function AccountPanel({ account }: { account: ProductAccount }) {
  const t = useText();
  const client = useCoreClient();
  const overview = useAccountOverview((s) => overviewFor(s, account.id)) as OverviewDetail | null;
  const loading = useAccountOverview((s) => s.loadingAccountId === account.id);
  const error = useAccountOverview((s) => (s.errorAccountId === account.id ? s.error : null));
  const load = () => void accountOverviewCache.getState().loadAccountOverview(client, account.id, t("accountOverview.loadFailed"));
  useEffect(() => {
    if (!overviewFor(accountOverviewCache.getState(), account.id)) load();
    // One read per account id; "Refresh" and "Try again" read again.
  }, [account.id]);
  const name = accountName(account);
  return (
    <div className="vnt-account-overview">
      <div className="vnt-settings-card vnt-account-header">
        <Avatar name={name} />
        <div className="vnt-account-who">
          <p className="vnt-settings-card-name">{name}</p>
          {account.email && <p className="vnt-mono vnt-muted">{account.email}</p>}
        </div>
        <Button size="sm" onClick={() => accountScreenStore.getState().setProfileOpen(true)}>{t("accountOverview.editProfile")}</Button>
      </div>
      <div className="vnt-account-updated">
        <span className="vnt-muted" role="status">
          {loading ? t("accountOverview.loading") : overview?.fetchedAt ? t("accountOverview.updated", { time: formatRelativeTime(overview.fetchedAt, t) }) : null}
        </span>
        <Button size="sm" variant="ghost" loading={loading} onClick={load}>
          <RefreshCw aria-hidden="true" className="vnt-icon-xs" />{t("accountOverview.refresh")}
        </Button>
      </div>
      {!overview && error && !loading && (
        <Callout tone="danger">
          <p>{error}</p>
          <Button size="sm" variant="link" onClick={load}>{t("accountOverview.retry")}</Button>
        </Callout>
      )}
      {!overview && loading && <div className="vnt-account-skeleton"><PlaceholderBlock /><PlaceholderBlock /><PlaceholderBlock /></div>}
      {overview && <OverviewSections overview={overview} accountId={account.id} />}
    </div>
  );
}

function OverviewSections({ overview, accountId }: { overview: OverviewDetail; accountId: string }) {
  const t = useText();
  const client = useCoreClient();
  const [linkError, setLinkError] = useState<string | null>(null);
  const devices = shownDevices(overview);
  const missing = unavailableSections(overview, t);
  const organisations = overview.organizations ?? [];
  const manageDevices = () => {
    setLinkError(null);
    client.openExternalLink("accountDevices").catch((error: unknown) => setLinkError(describeError(error).display));
  };
  return <>
    {missing.length > 0 && <Callout tone="warning">{t("accountOverview.partial")} {missing.join(" · ")}</Callout>}
    <section className="vnt-settings-card" aria-labelledby="vnt-account-devices">
      <div className="vnt-settings-card-header vnt-account-section-head">
        <h4 id="vnt-account-devices" className="vnt-settings-section-title">{t("accountOverview.devices")}</h4>
        <Button size="sm" variant="link" onClick={manageDevices}>
          {t("accountOverview.manageDevices")}<ExternalLink aria-hidden="true" className="vnt-icon-xs" />
        </Button>
      </div>
      {linkError && <Callout tone="danger">{linkError}</Callout>}
      {devices === null ? <p className="vnt-muted">{t("accountOverview.unknown")}</p> : (
        <ul className="vnt-account-list" aria-label={t("accountOverview.devices")}>
          {devices.map((device) => (
            <li key={device.id} className="vnt-account-row" data-revoked={device.revoked || undefined}>
              <span className="vnt-account-row-name">{device.name || device.id}</span>
              {device.lastSeenAt && <span className="vnt-muted">{t("accountOverview.lastSeen", { time: formatRelativeTime(device.lastSeenAt, t) })}</span>}
              {device.thisDevice && <Badge tone="accent">{t("accountOverview.thisDevice")}</Badge>}
              {device.revoked && <Badge tone="neutral">{t("accountOverview.revoked")}</Badge>}
            </li>
          ))}
        </ul>
      )}
    </section>
    <section className="vnt-account-organisations" aria-labelledby="vnt-account-organisations">
      <h4 id="vnt-account-organisations" className="vnt-settings-section-title">{t("accountOverview.organizationsSection")}</h4>
      {organisations.length === 0 ? (
        <div className="vnt-settings-card">
          <p>{t("accountOverview.noOrganizations")}</p>
          <p className="vnt-muted">{t("accountOverview.noOrganizationsHint")}</p>
        </div>
      ) : (
        // An account may belong to many organisations: only the cards in view are drawn.
        <VirtualList count={organisations.length} rowHeight={ORGANISATION_ROW_HEIGHT} maxHeight={ORGANISATIONS_MAX_HEIGHT}
          ariaLabel={t("accountOverview.organizationsSection")} className="vnt-account-orgs"
          renderRow={(index) => {
            const org = organisations[index];
            return (
              <div className="vnt-settings-card vnt-account-org">
                <span className="vnt-account-row-name">{org.name}</span>
                {org.slug && <span className="vnt-mono vnt-muted">{org.slug}</span>}
                <Badge tone={org.role === "owner" || org.role === "admin" ? "accent" : "neutral"}>{roleText(org.role, t)}</Badge>
              </div>
            );
          }} />
      )}
    </section>
    <section className="vnt-settings-card" aria-labelledby="vnt-account-session">
      <h4 id="vnt-account-session" className="vnt-settings-section-title">{t("accountOverview.sessionSection")}</h4>
      <dl className="vnt-settings-facts">
        {sessionRows(overview, accountId, t).map(([term, value]) => (
          <div key={term} className="vnt-settings-fact">
            <dt>{term}</dt>
            <dd className={term === t("accountOverview.accountId") ? "vnt-mono" : undefined}>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  </>;
}
