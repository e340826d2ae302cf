// One browser authorization or app installation, run to its end: started, its page opened,
// then polled every 1,200 ms until it leaves "pending" or its expiry passes. The flow checks
// `cancelled` after every wait and every call, so a stopped flow never reports again.
import { describeError } from "../../../bridge/errors";
import type { ProviderBrowserFlow, ProviderBrowserPoll } from "../../../bridge/records";

export const POLL_INTERVAL_MS = 1200;
export const AUTHORIZATION_FAILED = "The authorization did not complete.";

export type AuthorizationStatus = "starting" | "opening" | "pending" | "connected" | "expired" | "failed" | (string & {});

export interface AuthorizationClient {
  startProviderBrowserConnect(kind: string): Promise<ProviderBrowserFlow>;
  startProviderAppInstall(): Promise<ProviderBrowserFlow>;
  openProviderBrowserConnect(stateId: string): Promise<void>;
  pollProviderBrowserConnect(stateId: string): Promise<ProviderBrowserPoll>;
}

export interface FlowClock {
  now(): number;
  sleep(ms: number): Promise<void>;
}

export interface FlowTarget {
  // "new-" and the kind for a new account, else the connection's id.
  accountId: string;
  kind: string;
  install: boolean;
}

export interface FlowProgress {
  status: AuthorizationStatus;
  stateId?: string;
  error?: string | null;
}

export const isActiveStatus = (status: AuthorizationStatus | undefined) =>
  status === "starting" || status === "opening" || status === "pending";

// A poll's error as one line: its summary, a space and its recommended action.
export function pollErrorText(error: ProviderBrowserPoll["error"]): string | null {
  if (!error) return null;
  const text = [error.summary, error.recommendedAction].filter((part) => !!part && part.trim() !== "").join(" ");
  return text === "" ? null : text;
}

// True when the flow ended "connected"; every other end is reported through `report` first.
export async function runAuthorization(client: AuthorizationClient, clock: FlowClock, target: FlowTarget,
  report: (progress: FlowProgress) => void, cancelled: () => boolean): Promise<boolean> {
  try {
    report({ status: "starting" });
    const flow = target.install ? await client.startProviderAppInstall() : await client.startProviderBrowserConnect(target.kind);
    if (cancelled()) return false;
    report({ status: "opening", stateId: flow.stateId });
    await client.openProviderBrowserConnect(flow.stateId);
    if (cancelled()) return false;
    report({ status: "pending", stateId: flow.stateId });
    const until = Date.parse(flow.expiresAt);
    while (clock.now() < until) {
      await clock.sleep(POLL_INTERVAL_MS);
      if (cancelled()) return false;
      const poll = await client.pollProviderBrowserConnect(flow.stateId);
      if (cancelled()) return false;
      if (poll.status !== "pending") {
        report({ status: poll.status, stateId: flow.stateId, error: pollErrorText(poll.error) });
        return poll.status === "connected";
      }
    }
    report({ status: "expired", stateId: flow.stateId });
    return false;
  } catch (error) {
    if (!cancelled()) report({ status: "failed", error: describeError(error, AUTHORIZATION_FAILED).display });
    return false;
  }
}

export interface PanelView {
  // The spinner's line while the flow runs.
  progressKey: string | null;
  connected: boolean;
  continueOffered: boolean;
  stopOffered: boolean;
  // The flow's own error, else the catalogue key of a final status other than "connected".
  error: { text: string } | { key: string } | null;
}

const PROGRESS_KEYS: Readonly<Record<string, string>> = {
  starting: "providers.startingAuthorization",
  opening: "providers.openingBrowser",
  pending: "providers.authorizationPendingNote",
};

export function panelView(state: { status: AuthorizationStatus; error?: string | null }): PanelView {
  const active = isActiveStatus(state.status);
  const final = !active && state.status !== "connected";
  return {
    progressKey: PROGRESS_KEYS[state.status] ?? null,
    connected: state.status === "connected",
    continueOffered: state.status === "pending",
    stopOffered: active,
    error: state.error ? { text: state.error }
      : final ? { key: state.status === "expired" ? "providers.authorizationExpired" : "providers.reauthFailed" } : null,
  };
}

// The text an "Install App" or "Authorize" button shows while its own flow runs.
export const buttonProgressKey = (status: AuthorizationStatus) =>
  (status === "pending" ? "providers.waitingAuthorization" : PROGRESS_KEYS[status] ?? null);
