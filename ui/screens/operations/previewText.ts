// Texts the preview composes from records.
import type { ErrorEnvelopeFields } from "../../bridge/errors";

// Code, summary, what happened, what remains safe and recommended action, one per line.
export function supportLines(error: ErrorEnvelopeFields): string {
  return [error.code, error.summary, error.whatHappened, error.whatRemainsSafe, error.recommendedAction]
    .filter((line): line is string => !!line).join("\n");
}
