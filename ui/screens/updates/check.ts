// The update check on demand: its own state beside the page's update store, which the answer
// fills (an offer) or empties (none).
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import { checkAnswerOf } from "./model";
import type { UpdateStore } from "./store";

export type CheckState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "failed"; error: string };

export type CheckClient = Pick<CoreClient, "checkForUpdate">;

// The state after one check; `fallback` is the text of a failure that says nothing itself.
export async function checkForUpdates(client: CheckClient, store: UpdateStore, fallback: string): Promise<CheckState> {
  try {
    const answer = checkAnswerOf(await client.checkForUpdate());
    if (answer.update) store.getState().offer(answer.update);
    else store.getState().clear();
    return answer.updateAvailable ? { kind: "idle" } : { kind: "upToDate" };
  } catch (error) {
    return { kind: "failed", error: errorText(error, fallback) };
  }
}

// The install button's label key: what the store is doing, or did last.
export function installLabel(phase: "idle" | "installing", error: string | null): string {
  if (phase === "installing") return "updates.installing";
  return error ? "updates.retry" : "updates.install";
}
