// The status bar's texts and the flight recorder polling, decided from what the stores hold.
import type { EnvironmentReport, FlightRecorderState } from "../bridge/records";
import type { Translate } from "../text";

export function gitVersionText(environment: EnvironmentReport | undefined): string {
  return environment?.selectedGitRuntime?.version || "Unknown";
}

export type MonitoringState = "enabled" | "paused" | "starting" | "failed";

// A watcher state not read yet is starting, one whose read failed is failed with that
// failure: neither is ever shown as enabled.
export function monitoringState(enabled: boolean, flight: FlightRecorderState | undefined, readError: string | null = null): MonitoringState {
  if (!enabled) return "paused";
  if (readError) return "failed";
  if (!flight || flight.watcherStarting) return "starting";
  if (!flight.watching) return "failed";
  return "enabled";
}

export function monitoringTexts(state: MonitoringState, flight: FlightRecorderState | undefined, t: Translate,
  readError: string | null = null) {
  switch (state) {
    case "starting":
      return { label: t("shell.watcherStarting"), tooltip: t("shell.watcherStartingHint") };
    case "failed": {
      const reason = readError?.trim() || flight?.watcherError?.trim();
      return { label: t("shell.watcherFailed"),
        tooltip: reason ? t("shell.watcherFailedReason", { reason }) : "Monitoring is enabled but its watcher is not running" };
    }
    case "paused":
      return { label: t("shell.watcherOff"), tooltip: t("shell.watcherResume") };
    default:
      return { label: t("shell.watcherOn"), tooltip: t("shell.watcherPause") };
  }
}

export function flightTexts(flight: FlightRecorderState | undefined, t: Translate) {
  if (!flight) return { label: t("shell.flightRecorderUnknown"), tooltip: t("shell.flightRecorderLabelUnknown"), recording: false };
  if (!flight.recording) return { label: t("shell.flightRecorderOff"), tooltip: t("shell.flightRecorderLabelOff"), recording: false };
  return { label: t("shell.flightRecorderOn"),
    tooltip: `${t("shell.flightRecorderLabel")}: ${t("shell.flightRecorderEvents", { count: flight.eventCount })}`, recording: true };
}

export const FLIGHT_STARTING_POLL_MS = 2000;
export const FLIGHT_FAILED_POLL_BASE_MS = 8000;
export const FLIGHT_FAILED_POLL_MAX_MS = 60_000;

// When to read the flight recorder state again (null: not until the repository changes), and
// the count of failed polls in a row that follows this one.
export function nextFlightPoll(monitoring: boolean, flight: FlightRecorderState | undefined, failures: number,
  readFailed = false): { delayMs: number | null; failures: number } {
  if (!monitoring || (!readFailed && (!flight || flight.watching))) return { delayMs: null, failures: 0 };
  if (!readFailed && flight?.watcherStarting) return { delayMs: FLIGHT_STARTING_POLL_MS, failures };
  return { delayMs: Math.min(FLIGHT_FAILED_POLL_MAX_MS, FLIGHT_FAILED_POLL_BASE_MS * 2 ** failures), failures: failures + 1 };
}
