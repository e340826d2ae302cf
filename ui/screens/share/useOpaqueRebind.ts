// Rebinding an opaque share's source authority: the provider confirms the signed-in user's
// connected account first (no cloud status read before it), then the rebind is confirmed
// like every other change.
import { useState } from "react";
import { describeError } from "../../bridge/errors";
import type { OpaqueShare, ProviderConnection, ProviderLink, ShareCreateMode } from "../../bridge/records";
import { navigationStore, useAppData } from "../../stores";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isSignedIn } from "../account/account";
import { rebindAvailable } from "./list";
import { linkEvidenceDigest, UnprovableLinkError } from "./proof";
import { ShareMutationController, type ShareConfirmationRequest } from "./protocol";
import { newShareRequestId } from "./requestIds";

export function useOpaqueRebind({ accountId, orgId, repositoryId, links, connections, onReady }: {
  accountId: string; orgId: string; repositoryId: string; links: readonly ProviderLink[]; connections: readonly ProviderConnection[];
  onReady(request: ShareConfirmationRequest): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const signedIn = useAppData((s) => isSignedIn(s.account));
  const [starting, setStarting] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const available = rebindAvailable(links, connections);

  const start = async (share: OpaqueShare) => {
    if (!signedIn) {
      navigationStore.getState().setSignInOpen(true);
      return;
    }
    const link = links[0];
    const connection = link && connections.find((c) => c.id === link.connectionId);
    if (!link || !connection || !link.providerRepositoryId) return;
    setStarting(share.id);
    setFailure(null);
    try {
      const origin = connection.origin ?? "";
      const digest = await linkEvidenceDigest(connection.id, origin, link.providerRepositoryId, repositoryId, link.remoteName);
      const attempt = await client.startShareSourceAuthority({ accountId, orgId, repositoryId, providerConnectionId: connection.id,
        providerRepositoryId: link.providerRepositoryId, instanceOrigin: origin, repositoryLinkEvidenceDigest: digest,
        mode: share.mode as ShareCreateMode, requestId: newShareRequestId("share-rebind-authority") });
      setStarting(null);
      if (!attempt.usable) {
        setFailure(t("share.opaqueRebindFailed"));
        return;
      }
      onReady({
        title: t("share.opaqueRebindTitle"),
        summary: t("share.opaqueRebindSummary"),
        consequences: [t("share.opaqueRebindEffectTransport"), t("share.opaqueRebindEffectScope"), t("share.opaqueRebindEffectAudit")],
        confirmLabel: t("share.opaqueRebindConfirm"),
        requestIdPrefix: "share-opaque-rebind",
        controller: new ShareMutationController(
          (requestId) => ({ requestId, action: "rebind-authority", sourceAuthorityEvidenceId: attempt.attemptId }),
          (intent) => client.previewShareSettings(orgId, share.id, intent), (request) => client.updateShareSettings(orgId, share.id, request)),
      });
    } catch (error) {
      setStarting(null);
      if (error instanceof UnprovableLinkError) {
        setFailure(t("share.wizard.authorityLinkUnproven"));
        return;
      }
      const described = describeError(error, t("share.opaqueRebindFailed"));
      if (described.code === "VNT-CLOUD-0401") navigationStore.getState().setSignInOpen(true);
      else setFailure(described.display);
    }
  };
  return { available, starting, failure, start: (share: OpaqueShare) => { void start(share); } };
}
