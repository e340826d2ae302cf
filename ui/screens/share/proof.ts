// Source authority and source review, the two facts proven afresh before the service publishes
// from a repository: the link evidence digest, the fetch of the exact remote, which proof an
// expiry watch must renew, and who may hold authority at all.
import type { OperationRecord, ProviderConnection, ShareSourceReviewReceipt } from "../../bridge/records";
import { afterBackgroundFetch } from "../../stores/backgroundFetch";
import { newShareRequestId } from "./requestIds";

export const GITHUB_WEB_ORIGIN = "https://github.com";
const GATEWAY_LOCATIONS: ReadonlySet<string> = new Set(["gateway", "local-keychain-with-gateway"]);

export type ProofConnection = Pick<ProviderConnection, "id" | "origin" | "credentialLocation"> & { kind?: string };

// No connection yet, GitHub's public origin, or a credential the gateway holds.
export const authoritySupported = (connection: ProofConnection | null | undefined) =>
  !connection || connection.origin === GITHUB_WEB_ORIGIN || GATEWAY_LOCATIONS.has(connection.credentialLocation ?? "");

export class UnprovableLinkError extends Error {}

const hex = (bytes: ArrayBuffer) => Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, "0")).join("");

// SHA-256 over the five values joined by line feeds. A value holding a line feed could make two
// bindings read alike, so it is refused before anything is hashed.
export async function linkEvidenceDigest(connectionId: string, instanceOrigin: string, providerRepositoryId: string,
  repositoryId: string, remoteName: string): Promise<string> {
  const values = [connectionId, instanceOrigin, providerRepositoryId, repositoryId, remoteName];
  if (values.some((value) => value.includes("\n"))) throw new UnprovableLinkError("a link value holds a line feed");
  return hex(await globalThis.crypto.subtle.digest("SHA-256", new TextEncoder().encode(values.join("\n"))));
}

// The binding an authority result belongs to.
export const authorityBinding = (providerRepositoryId: string, connectionId: string, origin: string, remoteName: string, mode: string) =>
  JSON.stringify([providerRepositoryId, connectionId, origin, remoteName, mode]);

export interface SourceFetchClient {
  executeDirectOperation(request: { requestId: string; repositoryId: string; type: string; intent: string; parameters: Record<string, string> }): Promise<OperationRecord>;
}
export interface FetchResult { id: string; startedAt: string; completedAt: string }

// One remote fetched through the direct execution, once the page's own background fetch of the
// repository has ended (the back end would refuse a second operation); anything but a
// completed success fails with the answer's redacted error or the given text. The references
// are read again afterwards.
export async function fetchShareSource(client: SourceFetchClient, repositoryId: string, remoteName: string, intent: string,
  failureText: string, reloadRefs: () => Promise<unknown>, requestId: string = newShareRequestId()): Promise<FetchResult> {
  const record = await afterBackgroundFetch(repositoryId, () =>
    client.executeDirectOperation({ requestId, repositoryId, type: "fetch", intent, parameters: { remote: remoteName } }));
  if (record.status !== "succeeded" || !record.completedAt) throw new Error(record.redactedError?.trim() || failureText);
  await reloadRefs().catch(() => undefined);
  return { id: record.id, startedAt: record.startedAt ?? record.completedAt, completedAt: record.completedAt };
}

export const EXPIRY_LEAD_MS = 60_000;
export type ExpiryDue = "authority" | "confirmation" | "review" | null;

const within = (time: string | null | undefined, now: number) =>
  typeof time === "string" && !(Date.parse(time) - now >= EXPIRY_LEAD_MS);

export function shareExpiryDue(now: number, authorityExpiry: string | null | undefined, confirmationExpiry: string | null | undefined,
  receipt: Pick<ShareSourceReviewReceipt, "id" | "expiresAt"> | null | undefined, spentReceiptId: string | null | undefined): ExpiryDue {
  if (within(authorityExpiry, now)) return "authority";
  if (confirmationExpiry) return within(confirmationExpiry, now) ? "confirmation" : null;
  if (receipt && (within(receipt.expiresAt, now) || (!!spentReceiptId && receipt.id === spentReceiptId))) return "review";
  return null;
}
