// What a health badge says. "Attention" is kept for findings of warning level or above: a
// repository whose only findings are informational reads as healthy, and its notes are
// counted in the badge's description so that they stay reachable.
import type { FindingSeverity, HealthStatus } from "../../bridge/records";

export interface ShownHealth { status: HealthStatus; notes: number }

// What a badge needs of a report; a caller that knows only the status passes it alone.
export interface HealthShape {
  status: HealthStatus;
  groups?: readonly { severity?: FindingSeverity; findings: readonly unknown[] }[];
}

export function shownHealth(report: HealthShape): ShownHealth {
  const groups = report.groups;
  if (report.status !== "attention" || !groups || groups.length === 0) return { status: report.status, notes: 0 };
  // A group without a severity is not known to be harmless.
  if (groups.some((group) => group.severity !== "info")) return { status: "attention", notes: 0 };
  return { status: "healthy", notes: groups.reduce((n, group) => n + group.findings.length, 0) };
}
