// The last capsule action's outcome of each repository, which the capsules tab shows: kept apart
// from the tab so that a creation started elsewhere (the command palette) is reported there too.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { errorText } from "../../bridge/errors";
import type { Capsule } from "../../bridge/records";
import type { Translate } from "../../text";

export type CapsuleOutcome = { tone: "success" | "warning" | "danger"; text: string } | null;

const outcomes = createStore<Record<string, CapsuleOutcome>>(() => ({}));

export const setCapsuleOutcome = (repositoryId: string, outcome: CapsuleOutcome) =>
  outcomes.setState({ [repositoryId]: outcome });
export const capsuleOutcomeOf = (repositoryId: string) => outcomes.getState()[repositoryId] ?? null;
export const useCapsuleOutcome = (repositoryId: string) => useStore(outcomes, (s) => s[repositoryId] ?? null);

// "Integrity-verified" only when the answer says so.
export const createdOutcome = (made: Capsule, t: Translate): CapsuleOutcome => made.integrity === "verified"
  ? { tone: "success", text: t("doctor.surface.capsules.created", { label: made.label }) }
  : { tone: "warning", text: t("doctor.surface.capsules.createdUnverified", { label: made.label }) };

export const failedOutcome = (error: unknown): CapsuleOutcome => ({ tone: "danger", text: errorText(error) });

// Creates a capsule and reports its outcome, whichever it is.
export async function createCapsuleReported(client: { createCapsule(repoId: string, type: string, label: string): Promise<Capsule> },
  repositoryId: string, type: string, label: string, t: Translate): Promise<Capsule | null> {
  try {
    const made = await client.createCapsule(repositoryId, type, label);
    setCapsuleOutcome(repositoryId, createdOutcome(made, t));
    return made;
  } catch (error) {
    setCapsuleOutcome(repositoryId, failedOutcome(error));
    return null;
  }
}
