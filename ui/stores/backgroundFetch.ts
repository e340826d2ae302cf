// When a background fetch may run again: a minute after a success, doubling with each failure in
// a row, at most an hour.
// Intents of the operations the interface starts by itself; undo passes over them.
export const BACKGROUND_FETCH_INTENT = "background fetch";
export const IMPLICIT_INTENTS: ReadonlySet<string> = new Set([BACKGROUND_FETCH_INTENT]);

export const BACKGROUND_FETCH_BASE_MS = 60_000;
export const BACKGROUND_FETCH_MAX_MS = 3_600_000;

export function backgroundFetchDelay(failures: number): number {
  const n = Math.max(0, Math.floor(Number.isFinite(failures) ? failures : 0));
  return Math.min(BACKGROUND_FETCH_MAX_MS, BACKGROUND_FETCH_BASE_MS * 2 ** Math.min(n, 8));
}

export function backgroundFetchDue(lastAttemptAt: number | undefined, failures: number, now: number): boolean {
  return lastAttemptAt === undefined || now - lastAttemptAt >= backgroundFetchDelay(failures);
}

export const backgroundFetchRequestId = (repositoryId: string, now: number) => `bgfetch-${repositoryId}-${now}`;
