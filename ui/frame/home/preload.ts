// The home screen's background reads of every catalogued repository: its status and its stored
// health report, each retried twice (after 2 s, then 4 s) and then given up until the catalogue
// changes. Leaving the screen cancels what is pending.
import type { Repository } from "../../bridge/records";
import { preloadRetryDelay } from "./homeModel";

export type PreloadRead = "status" | "health";

export interface PreloadDeps {
  // Whether the store already holds this read's answer.
  has(read: PreloadRead, id: string): boolean;
  // True when the read succeeded.
  load(read: PreloadRead, id: string): Promise<boolean>;
  reads: readonly PreloadRead[];
  later(ms: number, task: () => void): () => void;
  onGiveUp?(read: PreloadRead, id: string): void;
}

export function createPreload(deps: PreloadDeps) {
  const scheduled = new Set<string>();
  const failures = new Map<string, number>();
  const cancels = new Set<() => void>();
  let repositories: readonly Repository[] = [];
  let stopped = false;
  const key = (read: PreloadRead, id: string) => `${read}:${id}`;

  const run = () => {
    if (stopped) return;
    for (const repository of repositories) {
      if (repository.type === "bare") continue;
      for (const read of deps.reads) {
        const k = key(read, repository.id);
        if (scheduled.has(k) || (failures.get(k) ?? 0) >= 3) continue;
        scheduled.add(k);
        if (deps.has(read, repository.id)) continue;
        void deps.load(read, repository.id).then((ok) => {
          if (stopped) return;
          if (ok) { failures.delete(k); return; }
          const count = (failures.get(k) ?? 0) + 1;
          failures.set(k, count);
          const wait = preloadRetryDelay(count);
          if (wait === null) { deps.onGiveUp?.(read, repository.id); return; }
          scheduled.delete(k);
          const cancel = deps.later(wait, () => { cancels.delete(cancel); run(); });
          cancels.add(cancel);
        });
      }
    }
  };

  return {
    // A changed catalogue starts the given-up reads afresh.
    catalogueChanged(next: readonly Repository[]) {
      repositories = next;
      failures.clear();
      scheduled.clear();
      run();
    },
    // A stored answer went stale (a change was announced): `has` answers anew for each read.
    storedChanged() {
      scheduled.clear();
      run();
    },
    stop() {
      stopped = true;
      for (const cancel of cancels) cancel();
      cancels.clear();
    },
  };
}
