// The account control of the title bar: keeps the stored account in step with the back end and
// opens the sign-in dialog, the permission popover or the account menu.
import { Cloud, LogOut, Pencil, UserRound } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { CLOUD_ACCOUNT_ACTIVITY } from "../../bridge/client";
import { describeError, isPermissionError, type DescribedError } from "../../bridge/errors";
import { Avatar } from "../../kit/elements/Avatar";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { rememberFocus } from "../../kit/focus";
import { MenuContent, MenuItem, MenuLabel, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { PopoverPanel, PopoverRoot, PopoverTrigger } from "../../kit/primitives/Popover";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { accountOverviewCache, appDataStore, navigationStore, overviewFor, useAccountOverview, useAppData } from "../../stores";
import { accountName, createAccountSync, isSignedIn, menuOrganisations, roleText } from "./account";
import { accountScreenStore, signOutNoteOf, useAccountScreen } from "./store";

export function AccountControl() {
  const t = useText();
  const client = useCoreClient();
  const account = useAppData((s) => s.account);
  const [firstReadDone, setFirstReadDone] = useState(false);
  const [readError, setReadError] = useState<DescribedError | null>(null);
  const sync = useMemo(() => createAccountSync(client, {
    get: () => appDataStore.getState().account,
    set: (next) => appDataStore.getState().setAccount(client, next),
  }), [client]);

  const readAccount = () => {
    void sync.firstRead().then((error) => {
      setReadError(error);
      setFirstReadDone(true);
    });
  };
  useEffect(readAccount, [sync]);

  const hasRecord = account !== null;
  useEffect(() => {
    if (!hasRecord) return;
    void sync.reconcile();
    const onReturn = () => { if (document.visibilityState !== "hidden") void sync.noticeReturn(); };
    const onActivity = () => void sync.reconcile();
    window.addEventListener("focus", onReturn);
    document.addEventListener("visibilitychange", onReturn);
    window.addEventListener(CLOUD_ACCOUNT_ACTIVITY, onActivity);
    return () => {
      window.removeEventListener("focus", onReturn);
      document.removeEventListener("visibilitychange", onReturn);
      window.removeEventListener(CLOUD_ACCOUNT_ACTIVITY, onActivity);
    };
  }, [hasRecord, sync]);

  if (!firstReadDone && !account) return null;
  if (isSignedIn(account)) return <AccountMenu />;

  const label = t("cloudAccount.signInLabel");
  const face = <><Cloud aria-hidden="true" className="vnt-icon-sm" /><span className="vnt-account-wide">{t("cloudAccount.signInShort")}</span></>;
  if (readError && isPermissionError(readError)) {
    return (
      <PopoverRoot>
        <PopoverTrigger asChild>
          <Button variant="ghost" size="sm" aria-label={label} className="vnt-account-control">{face}</Button>
        </PopoverTrigger>
        <PopoverPanel aria-label={label} className="vnt-account-popover">
          <Callout tone="danger">{readError.display}</Callout>
          <PermissionRecoveryPanel error={readError} onRetry={readAccount} />
        </PopoverPanel>
      </PopoverRoot>
    );
  }
  return (
    <Button variant="ghost" size="sm" aria-label={label} className="vnt-account-control" onClick={(event) => {
      rememberFocus(event.currentTarget);
      navigationStore.getState().setSignInOpen(true);
    }}>{face}</Button>
  );
}

function AccountMenu() {
  const t = useText();
  const client = useCoreClient();
  const account = useAppData((s) => s.account);
  const overview = useAccountOverview((s) => (account ? overviewFor(s, account.id) : null));
  const overviewError = useAccountOverview((s) => (account && s.errorAccountId === account.id ? s.error : null));
  const note = useAccountScreen((s) => s.signOutNote);
  const [open, setOpen] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [signOutError, setSignOutError] = useState<string | null>(null);
  if (!isSignedIn(account)) return null;
  const name = accountName(account);
  const { shown, more } = menuOrganisations(overview);

  const onOpenChange = (next: boolean) => {
    if (signingOut && !next) return;
    setOpen(next);
    if (!next) return;
    setSignOutError(null);
    void accountOverviewCache.getState().loadAccountOverview(client, account.id, t("accountOverview.loadFailed"));
  };
  const signOut = () => {
    setSigningOut(true);
    setSignOutError(null);
    client.signOutOfCloud().then((answer: unknown) => {
      accountScreenStore.getState().setSignOutNote(signOutNoteOf(answer));
      // The activity the sign-out announced may have stored no account already.
      if (appDataStore.getState().account) appDataStore.getState().setAccount(client, null);
    }, (error: unknown) => {
      setSignOutError(describeError(error, t("cloudAccount.signOutFailed")).display);
    }).finally(() => setSigningOut(false));
  };

  return (
    <MenuRoot open={open} onOpenChange={onOpenChange}>
      <MenuTrigger asChild>
        <Button variant="ghost" size="sm" aria-label={t("cloudAccount.accountLabel", { email: account.email ?? "" })} className="vnt-account-control">
          <UserRound aria-hidden="true" className="vnt-icon-sm" /><span className="vnt-account-wide">{account.email}</span>
        </Button>
      </MenuTrigger>
      <MenuContent align="end" className="vnt-account-menu">
        <div className="vnt-account-menu-header">
          <Avatar name={name} />
          <div className="vnt-account-menu-who">
            <p className="vnt-account-menu-name">{name}</p>
            {account.email && <p className="vnt-muted vnt-mono">{account.email}</p>}
          </div>
        </div>
        {overviewError && !overview && <p className="vnt-account-menu-note vnt-muted" role="status">{overviewError}</p>}
        {shown.length > 0 && <>
          <MenuSeparator />
          <MenuLabel>{t("cloudAccount.organizations")}</MenuLabel>
          <ul className="vnt-account-menu-orgs">
            {shown.map((org) => (
              <li key={org.id}><span className="vnt-menu-item-text">{org.name}</span><span className="vnt-muted">{roleText(org.role, t)}</span></li>
            ))}
            {more > 0 && <li className="vnt-muted">{t("cloudAccount.moreOrganizations", { count: more })}</li>}
          </ul>
        </>}
        {note && <Callout tone="warning" className="vnt-account-menu-note">{note}</Callout>}
        {signOutError && <Callout tone="danger" className="vnt-account-menu-note">{signOutError}</Callout>}
        <MenuSeparator />
        <MenuItem onSelect={() => navigationStore.getState().openSettings("identities")}>
          <UserRound aria-hidden="true" className="vnt-icon-xs" /><span className="vnt-menu-item-text">{t("cloudAccount.accountAndUsage")}</span>
        </MenuItem>
        <MenuItem onSelect={() => accountScreenStore.getState().setProfileOpen(true)}>
          <Pencil aria-hidden="true" className="vnt-icon-xs" /><span className="vnt-menu-item-text">{t("cloudAccount.editProfile")}</span>
        </MenuItem>
        <MenuItem disabled={signingOut} onSelect={(event) => { event.preventDefault(); signOut(); }}>
          <LogOut aria-hidden="true" className="vnt-icon-xs" />
          <span className="vnt-menu-item-text">{signingOut ? t("cloudAccount.signingOut") : t("cloudAccount.signOut")}</span>
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
