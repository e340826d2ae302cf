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

// The page's own fetch of a repository while it runs. The back end runs one operation per
// repository at a time and refuses a second one, so an operation the person starts waits for
// the page's fetch to end rather than be refused by it.
const runningFetches = new Map<string, Promise<void>>();

export function trackBackgroundFetch(repositoryId: string, run: Promise<unknown>): void {
  const settled = run.then(() => undefined, () => undefined);
  runningFetches.set(repositoryId, settled);
  void settled.then(() => {
    if (runningFetches.get(repositoryId) === settled) runningFetches.delete(repositoryId);
  });
}

// Settles when the page's fetch of the repository ends; none while none runs, so that a call
// made then starts at once.
export function runningBackgroundFetch(repositoryId: string): Promise<void> | undefined {
  return runningFetches.get(repositoryId);
}

// `start()` once the page's fetch of the repository has ended, at once when none runs.
export function afterBackgroundFetch<T>(repositoryId: string, start: () => Promise<T>): Promise<T> {
  const running = runningFetches.get(repositoryId);
  return running ? running.then(start) : start();
}

export const backgroundFetchRequestId = (repositoryId: string, now: number) => `bgfetch-${repositoryId}-${now}`;
