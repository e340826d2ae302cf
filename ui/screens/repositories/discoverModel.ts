// The discover tab's scan: found repositories gathered from the job's events, and the texts of
// its ending.
import type { DiscoveredRepository, ProvisioningProgress } from "../../bridge/records";

export const SCAN_CANCELLED_NOTE = "Scan cancelled: showing what was found before it stopped.";

export function withFound(found: readonly DiscoveredRepository[], event: ProvisioningProgress): DiscoveredRepository[] {
  const known = new Set(found.map((f) => f.path));
  const next = [...found];
  for (const entry of event.found ?? []) {
    if (known.has(entry.path)) continue;
    known.add(entry.path);
    next.push(entry);
  }
  return next;
}

// The summary, what happened and the advice of a failed job, joined by blanks.
export function jobFailureText(event: ProvisioningProgress, fallback: string): string {
  const e = event.error;
  const text = [e?.summary, e?.whatHappened, e?.recommendedAction].filter((part) => !!part && part.trim() !== "").join(" ");
  return text === "" ? fallback : text;
}

// The note of a finished scan, or null.
export function scanNote(event: ProvisioningProgress): string | null {
  const parts = [event.state === "cancelled" ? SCAN_CANCELLED_NOTE : "", event.phase ?? ""].filter((p) => p !== "");
  return parts.length === 0 ? null : parts.join(" ");
}
