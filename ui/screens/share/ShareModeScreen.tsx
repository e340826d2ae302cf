// The share mode: what is missing before anything can be shared (a sign-in, an organisation,
// the repository's provider link, which it offers to make), then the shares of the active
// repository for the chosen organisation.
import { useCallback, useEffect, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ProviderLink, ShareOrganizationSummary } from "../../bridge/records";
import { appDataStore, navigationStore, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isSignedIn } from "../account/account";
import { providerLinkFingerprint, shareGate, type Loadable } from "./list";
import { ProviderLinkOffer } from "./ProviderLinkOffer";
import { ShareEmptyState, ShareLoading } from "./ShareEmptyState";
import { ShareListPane } from "./ShareListPane";
import { ShareWizardHost } from "./ShareWizardHost";
import { useReloadCounter } from "./useReloadCounter";

const NO_LINKS: readonly ProviderLink[] = [];

function OrganizationSelect({ organizations, value, onChange, placeholder }: {
  organizations: readonly ShareOrganizationSummary[]; value: string | null; onChange(id: string): void; placeholder?: string;
}) {
  const t = useText();
  return (
    <SelectRoot value={value ?? undefined} onValueChange={onChange}>
      <SelectTrigger className="vnt-share-org-select" aria-label={t("share.organization")}>
        <SelectValue placeholder={placeholder ?? t("share.organization")} />
      </SelectTrigger>
      <SelectContent>
        {organizations.map((org) => <SelectItem key={org.id} value={org.id}>{org.name}</SelectItem>)}
      </SelectContent>
    </SelectRoot>
  );
}

function SetUpAccount() {
  const t = useText();
  const client = useCoreClient();
  const [failure, setFailure] = useState<string | null>(null);
  const open = () => {
    setFailure(null);
    client.openExternalLink("onboarding").catch((error: unknown) => setFailure(describeError(error).display));
  };
  return <ShareEmptyState title={t("share.noOrganization")} help={failure ?? t("accountSetup.desktopHelp")}
    action={<Button variant="primary" onClick={open}>{t("accountSetup.open")}</Button>} />;
}

export function ShareModeScreen() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const account = useAppData((s) => s.account);
  const signedIn = isSignedIn(account);
  const accountId = signedIn ? account.id : "";
  const repositoryId = repository?.id ?? "";
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]);
  const connections = useAppData((s) => s.providerConnections);
  const signInOpen = useNavigation((s) => s.signInOpen);
  const storedOrgId = useNavigation((s) => s.selectedShareOrgByAccount[accountId]);
  const reloads = useReloadCounter();
  const [retries, setRetries] = useState(0);
  const [organizations, setOrganizations] = useState<Loadable<ShareOrganizationSummary[]>>({ status: "loading" });

  // The organisations and the repository's links, read together; a reload keeps what is shown
  // until its answer, and a failure of either replaces it.
  useEffect(() => {
    if (!signedIn || !repositoryId || signInOpen) return;
    let current = true;
    Promise.all([client.listShareOrganizations(), appDataStore.getState().loadProviderLinks(client, repositoryId)]).then(
      ([value]) => { if (current) setOrganizations({ status: "ready", value }); },
      (error: unknown) => { if (current) setOrganizations({ status: "failed", message: describeError(error).display }); });
    return () => { current = false; };
  }, [client, signedIn, accountId, repositoryId, signInOpen, reloads, retries]);

  const gate = shareGate({ repositoryOpen: !!repository, signedIn, organizations, links, storedOrgId });
  const retry = useCallback(() => {
    setOrganizations({ status: "loading" });
    setRetries((n) => n + 1);
  }, []);

  let content;
  switch (gate.kind) {
    case "no-repository":
      content = null;
      break;
    case "signed-out":
      content = <ShareEmptyState title={t("share.signedOut")} help={t("share.signedOutHelp")}
        action={<Button variant="primary" onClick={() => navigationStore.getState().setSignInOpen(true)}>{t("cloudAccount.signIn")}</Button>} />;
      break;
    case "organizations-failed":
      // The read's own error under the help: a failed links read is not the service being offline.
      content = <ShareEmptyState title={t("share.offline")} help={t("share.offlineHelp")} error={gate.message}
        action={<Button onClick={retry}>{t("common.retry")}</Button>} />;
      break;
    case "no-provider-link":
      content = repository && <ProviderLinkOffer repository={repository} />;
      break;
    case "loading":
      content = <ShareLoading label={t("share.loading")} blocks={gate.blocks} />;
      break;
    case "no-organization":
      content = <SetUpAccount />;
      break;
    case "choose-organization":
      content = <ShareEmptyState title={t("share.chooseOrganization")} help={t("share.chooseOrganizationHelp")}
        action={<OrganizationSelect organizations={gate.organizations} value={null}
          onChange={(id) => navigationStore.getState().selectShareOrganization(accountId, id)} />} />;
      break;
    case "ready": {
      const fingerprint = providerLinkFingerprint(links ?? NO_LINKS, connections);
      content = (
        <div className="vnt-share-screen">
          <header className="vnt-share-header">
            <div className="vnt-share-header-text">
              <h1 className="vnt-share-title">{t("share.title")}</h1>
              <p className="vnt-share-subtitle">{t("share.subtitle")}</p>
            </div>
            {gate.organizations.length > 1 && (
              <OrganizationSelect organizations={gate.organizations} value={gate.orgId}
                onChange={(id) => navigationStore.getState().selectShareOrganization(accountId, id)} />
            )}
          </header>
          <ShareListPane key={JSON.stringify([accountId, gate.orgId, repositoryId, fingerprint])} accountId={accountId}
            orgId={gate.orgId} repositoryId={repositoryId} />
        </div>
      );
      break;
    }
  }
  return <div className="vnt-share-mode">{content}{gate.kind === "ready" && <ShareWizardHost />}</div>;
}
