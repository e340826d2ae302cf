// Share request ids: a random UUID, or where the web view has none, "{prefix}-{time}-{random}"
// with the time in milliseconds and the random part in base 36. The random part is drawn from
// the page's cryptographic source: the service replays by these ids, so a guessable one could
// collide with another person's change.

export type ShareRequestPrefix = "share" | "share-remove" | "share-opaque-revoke" | "share-opaque-rebind" | "share-rebind-authority"
  | "share-authority" | "share-ci-consent" | "share-confirm" | "share-scope-fetch";

export interface RandomSource {
  randomUUID?: () => string;
  getRandomValues(array: Uint32Array): Uint32Array;
}

const pageCrypto = (): RandomSource | null => (typeof globalThis.crypto === "undefined" ? null : globalThis.crypto);

// 64 random bits written in base 36: the digits "after the point" of a random fraction.
function randomDigits(source: RandomSource): string {
  const words = source.getRandomValues(new Uint32Array(2));
  return ((BigInt(words[0]) << 32n) | BigInt(words[1])).toString(36);
}

export function newShareRequestId(prefix: ShareRequestPrefix = "share", source: RandomSource | null = pageCrypto(),
  now: () => number = () => Date.now()): string {
  if (!source) throw new Error("This web view offers no cryptographic random source, so a share request cannot be identified safely.");
  if (typeof source.randomUUID === "function") return source.randomUUID.call(source);
  return `${prefix}-${now().toString(36)}-${randomDigits(source)}`;
}
