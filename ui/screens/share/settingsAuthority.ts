// Proving a share's source authority from its Settings tab, for allowing pushes or for
// reconnecting the source: sign-in first, the link evidence digest of the share's own link,
// then one start of the attempt. Its answer is used at once; a pending attempt is not waited for.
import { describeError } from "../../bridge/errors";
import type { ShareCreateMode, ShareSourceAuthorityAttempt, ShareSourceAuthorityRequest } from "../../bridge/records";
import { navigationStore } from "../../stores";
import { linkEvidenceDigest, UnprovableLinkError } from "./proof";
import { newShareRequestId, type ShareRequestPrefix } from "./requestIds";
import type { ShareSourceLink } from "./settings";

export interface AuthorityStartClient {
  startShareSourceAuthority(request: ShareSourceAuthorityRequest): Promise<ShareSourceAuthorityAttempt>;
}

export type AuthorityOutcome =
  | { kind: "usable"; attempt: ShareSourceAuthorityAttempt; origin: string }
  | { kind: "sign-in" }
  | { kind: "failed"; message: string };

// `notUsable` is the text of an answer that cannot be spent, and the fallback of a failure.
export async function startSettingsAuthority(client: AuthorityStartClient, input: {
  accountId: string; orgId: string; repositoryId: string; source: ShareSourceLink; mode: ShareCreateMode; prefix: ShareRequestPrefix;
  signedIn: boolean; notUsable: string; linkUnproven: string;
}): Promise<AuthorityOutcome> {
  if (!input.signedIn) {
    navigationStore.getState().setSignInOpen(true);
    return { kind: "sign-in" };
  }
  const { link, connection } = input.source;
  const origin = connection?.origin ?? "";
  try {
    if (!connection || !link.providerRepositoryId) return { kind: "failed", message: input.notUsable };
    const digest = await linkEvidenceDigest(connection.id, origin, link.providerRepositoryId, input.repositoryId, link.remoteName);
    const attempt = await client.startShareSourceAuthority({ accountId: input.accountId, orgId: input.orgId, repositoryId: input.repositoryId,
      providerConnectionId: connection.id, providerRepositoryId: link.providerRepositoryId, instanceOrigin: origin,
      repositoryLinkEvidenceDigest: digest, mode: input.mode, requestId: newShareRequestId(input.prefix) });
    return attempt.usable ? { kind: "usable", attempt, origin } : { kind: "failed", message: input.notUsable };
  } catch (error) {
    if (error instanceof UnprovableLinkError) return { kind: "failed", message: input.linkUnproven };
    const described = describeError(error, input.notUsable);
    if (described.code === "VNT-CLOUD-0401") {
      navigationStore.getState().setSignInOpen(true);
      return { kind: "sign-in" };
    }
    return { kind: "failed", message: described.display };
  }
}
