// The range diff's reads: every change of file, refs or options numbers a new request, which
// starts in the next microtask unless a newer one came meanwhile; only the newest answer is
// applied, so a slow read of an earlier file never replaces the later one.
import type { DiffDisplayOptions, FileDiff } from "../../bridge/records";

export interface RangeDiffRequest { repositoryId: string; base: string; head: string; path: string; options: DiffDisplayOptions }
export type RangeDiffState = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; diff: FileDiff };
export type RangeDiffRead = (request: RangeDiffRequest) => Promise<FileDiff | null | undefined>;

export function createRangeDiffReader(read: RangeDiffRead, apply: (state: RangeDiffState) => void) {
  let newest = 0;
  return {
    request(request: RangeDiffRequest) {
      const number = ++newest;
      apply({ kind: "loading" });
      queueMicrotask(() => {
        if (number !== newest) return;
        read(request).then(
          (diff) => { if (number === newest) apply(diff ? { kind: "ready", diff } : { kind: "failed" }); },
          () => { if (number === newest) apply({ kind: "failed" }); });
      });
    },
    // Answers still on their way are dropped.
    cancel() { newest += 1; },
  };
}

// Which of the range diff's states the panel shows.
export type RangeDiffBody = "loading" | "failed" | "binary" | "too-large" | "no-hunks" | "diff";
export function rangeDiffBody(state: RangeDiffState): RangeDiffBody {
  if (state.kind !== "ready") return state.kind;
  const { diff } = state;
  if (diff.isBinary || diff.isImage) return "binary";
  if (diff.tooLarge) return "too-large";
  return diff.hunks.length === 0 && (diff.displayHunks?.length ?? 0) === 0 ? "no-hunks" : "diff";
}
