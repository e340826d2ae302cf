// The open tab's reading of a refusal: the back end names the catalogued repository when the
// folder is in the catalogue already.
import { readErrorEnvelope } from "../../bridge/errors";

const ALREADY_CATALOGUED = "VNT-REPO-DISCOVERY-0002";

// The catalogued repository a failure names, when the back end refused the folder as known.
export function alreadyCataloguedId(error: unknown): string | null {
  const envelope = readErrorEnvelope(error);
  if (envelope?.code !== ALREADY_CATALOGUED) return null;
  const details = envelope.details;
  const id = typeof details === "object" && details !== null ? (details as Record<string, unknown>).id : undefined;
  return typeof id === "string" && id !== "" ? id : null;
}
