// Where the share wizard lives in the share screen: open while the navigation store holds a
// wizard for the signed-in account (one with a share id is for a share's own dialogs, not
// this), and made anew for another account, organisation or repository.
import { useEffect } from "react";
import { navigationStore, useAppData, useNavigation } from "../../stores";
import { isSignedIn } from "../account/account";
import { ShareWizard, type ShareWizardProps } from "./ShareWizard";

export function wizardRequest(value: unknown): ShareWizardProps | null {
  if (typeof value !== "object" || value === null) return null;
  const { accountId, orgId, repositoryId, shareId } = value as Record<string, unknown>;
  if (typeof accountId !== "string" || typeof orgId !== "string" || typeof repositoryId !== "string") return null;
  if (accountId === "" || orgId === "" || repositoryId === "" || shareId !== undefined) return null;
  return { accountId, orgId, repositoryId };
}

export function ShareWizardHost() {
  const request = wizardRequest(useNavigation((s) => s.shareWizard));
  const accountId = useAppData((s) => (isSignedIn(s.account) ? s.account.id : null));
  const otherAccount = !!request && request.accountId !== accountId;
  // Another account (or none) closes the wizard; its draft stays for that account.
  useEffect(() => { if (otherAccount) navigationStore.getState().closeShareWizard(); }, [otherAccount]);
  if (!request || otherAccount) return null;
  return <ShareWizard key={JSON.stringify([request.accountId, request.orgId, request.repositoryId])} {...request} />;
}
