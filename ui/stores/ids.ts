// Request ids and nonces: a random UUID where the page has one, else "{prefix}-{time}-{random}"
// with the time in milliseconds and a random number, both in base 36.

export interface IdSource {
  now(): number;
  random(): number;
  uuid?: () => string;
}

const pageIds: IdSource = {
  now: () => Date.now(),
  random: () => Math.random(),
  uuid: typeof globalThis.crypto?.randomUUID === "function" ? () => globalThis.crypto.randomUUID() : undefined,
};

const timeAndRandom = (source: IdSource) =>
  `${source.now().toString(36)}-${Math.floor(source.random() * 2 ** 52).toString(36)}`;

export function freshRequestId(prefix: string, source: IdSource = pageIds): string {
  return source.uuid ? source.uuid() : `${prefix}-${timeAndRandom(source)}`;
}

// Always the time-and-random form: nonces only need to differ from the last one.
export function freshNonce(source: IdSource = pageIds): string {
  return timeAndRandom(source);
}
