// The device-code sign-in: one run of the flow (start, then poll until an answer other than
// "pending" or the code's expiry) and the runner that keeps one attempt per dialog and always
// closes it on the back end.
import { describeError, readErrorEnvelope } from "../../bridge/errors";
import type { Translate } from "../../text";

export interface PendingFlow {
  stateId: string;
  userCode: string;
  verificationUri: string;
  expiresAt: number;
}

export type FlowResult =
  | { kind: "connected" }
  | { kind: "denied"; error?: string }
  | { kind: "expired"; error?: string }
  | { kind: "cancelled" };

export interface StartAnswer {
  stateId: string;
  userCode: string;
  verificationUri: string;
  expiresIn: number;
  interval: number;
}

export type PollAnswer = { kind: "pending"; slowDown: boolean } | { kind: "connected" } | { kind: "denied" } | { kind: "expired" };

export interface FlowSteps {
  start(): Promise<StartAnswer>;
  poll(stateId: string): Promise<PollAnswer>;
  cancelled(): boolean;
  now(): number;
  wait(ms: number): Promise<void>;
  onPending(flow: PendingFlow): void;
}

export const MIN_POLL_MS = 1000;
export const SLOW_DOWN_MS = 5000;

const seconds = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const textOf = (value: unknown) => (typeof value === "string" ? value : "");

export function mapStartAnswer(answer: unknown): StartAnswer {
  const record = (answer ?? {}) as Record<string, unknown>;
  return {
    stateId: textOf(record.deviceCode), userCode: textOf(record.userCode), verificationUri: textOf(record.verificationUri),
    expiresIn: seconds(record.expiresIn), interval: seconds(record.interval),
  };
}

export function mapPollAnswer(answer: unknown): PollAnswer {
  const status = (answer as { status?: unknown } | null)?.status;
  switch (status) {
    case "approved": return { kind: "connected" };
    case "slow_down": return { kind: "pending", slowDown: true };
    case "pending": return { kind: "pending", slowDown: false };
    case "denied": return { kind: "denied" };
    default: return { kind: "expired" };
  }
}

// A failure's own words: its message, or an envelope's what-happened text.
export function failureText(error: unknown): string {
  const envelope = readErrorEnvelope(error);
  const happened = envelope?.whatHappened ?? envelope?.what_happened;
  if (typeof happened === "string" && happened.trim() !== "") return happened.trim();
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : "";
}

export async function runDeviceFlow(steps: FlowSteps): Promise<FlowResult> {
  let started: StartAnswer;
  try {
    started = await steps.start();
  } catch (error) {
    if (steps.cancelled()) return { kind: "cancelled" };
    const text = failureText(error);
    return text ? { kind: "denied", error: text } : { kind: "denied" };
  }
  if (steps.cancelled()) return { kind: "cancelled" };
  const expiresAt = steps.now() + 1000 * Math.max(started.expiresIn, 1);
  steps.onPending({ stateId: started.stateId, userCode: started.userCode, verificationUri: started.verificationUri, expiresAt });
  let interval = Math.max(1000 * started.interval, MIN_POLL_MS);
  let lastError: string | undefined;
  const expired = (): FlowResult => (lastError ? { kind: "expired", error: lastError } : { kind: "expired" });
  for (;;) {
    if (steps.now() >= expiresAt) return expired();
    await steps.wait(Math.min(interval, expiresAt - steps.now()));
    if (steps.cancelled()) return { kind: "cancelled" };
    if (steps.now() >= expiresAt) return expired();
    let answer: PollAnswer;
    try {
      answer = await steps.poll(started.stateId);
    } catch (error) {
      if (steps.cancelled()) return { kind: "cancelled" };
      lastError = failureText(error) || lastError;
      continue;
    }
    if (answer.kind === "connected") return steps.cancelled() ? { kind: "cancelled" } : answer;
    if (answer.kind !== "pending") return answer;
    if (answer.slowDown) interval += SLOW_DOWN_MS;
  }
}

// 16 bytes of the platform's cryptographic source as 32 lowercase hex digits.
export function newAttemptId(random: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  return Array.from(random(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export const DEFAULT_DEVICE_NAME = "Vantorel desktop";

export async function readDeviceName(read: () => Promise<string>): Promise<string> {
  try {
    const name = (await read())?.trim();
    return name ? name : DEFAULT_DEVICE_NAME;
  } catch {
    return DEFAULT_DEVICE_NAME;
  }
}

export interface SignInClient {
  deviceName(): Promise<string>;
  startDeviceSignIn(attemptId: string, deviceName: string): Promise<unknown>;
  pollDeviceSignIn(attemptId: string, deviceCode: string, deviceName: string): Promise<unknown>;
  cancelDeviceSignIn(attemptId: string): Promise<unknown>;
}

export interface FlowClock {
  now(): number;
  wait(ms: number): Promise<void>;
}

export const realClock: FlowClock = {
  now: () => Date.now(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

interface Attempt {
  id: string;
  cancelled: boolean;
  closing: Promise<void> | null;
  done: Promise<FlowResult>;
}

export interface AttemptRunner {
  // Runs a new attempt after cancelling (and awaiting) the current one.
  run(onPending: (flow: PendingFlow) => void): Promise<FlowResult>;
  // Cancels the current attempt, closing it on the back end.
  cancel(): Promise<void>;
  running(): boolean;
  close(): void;
}

export function createAttemptRunner(client: SignInClient, clock: FlowClock = realClock,
  makeId: () => string = () => newAttemptId()): AttemptRunner {
  let current: Attempt | null = null;
  // Runs asked for whose attempt is not made yet: they count as running.
  let asked = 0;
  let closed = false;
  // Marks the attempt cancelled and tells the back end, once; failures are ignored.
  const finish = (attempt: Attempt) => {
    attempt.cancelled = true;
    attempt.closing ??= client.cancelDeviceSignIn(attempt.id).then(() => undefined, () => undefined);
    return attempt.closing;
  };
  const cancel = async () => {
    const attempt = current;
    if (!attempt) return;
    await finish(attempt);
    await attempt.done.catch(() => undefined);
    if (current === attempt) current = null;
  };
  return {
    running: () => asked > 0 || (current !== null && !current.cancelled),
    cancel,
    close: () => {
      closed = true;
      void cancel();
    },
    run: async (onPending) => {
      asked += 1;
      try {
        await cancel();
      } finally {
        asked -= 1;
      }
      const attempt: Attempt = { id: makeId(), cancelled: closed, closing: null, done: Promise.resolve({ kind: "cancelled" }) };
      current = attempt;
      const live = () => current === attempt && !attempt.cancelled;
      attempt.done = (async (): Promise<FlowResult> => {
        if (attempt.cancelled) return { kind: "cancelled" };
        const name = await readDeviceName(() => client.deviceName());
        try {
          if (attempt.cancelled) return { kind: "cancelled" };
          const result = await runDeviceFlow({
            start: async () => mapStartAnswer(await client.startDeviceSignIn(attempt.id, name)),
            poll: async (stateId) => mapPollAnswer(await client.pollDeviceSignIn(attempt.id, stateId, name)),
            cancelled: () => attempt.cancelled,
            now: clock.now,
            wait: clock.wait,
            onPending: (flow) => { if (live()) onPending(flow); },
          });
          // An answer that came after the attempt was cancelled or replaced is not the dialog's.
          return attempt.cancelled ? { kind: "cancelled" } : result;
        } finally {
          await finish(attempt);
        }
      })();
      const result = await attempt.done;
      if (current === attempt) current = null;
      return result;
    },
  };
}

// What the dialog says of a flow that did not connect; null when nothing changes.
export function failedText(result: FlowResult, t: Translate): string | null {
  switch (result.kind) {
    case "denied":
      return result.error ? describeError(result.error, t("cloudAccount.failedDefault")).display : t("cloudAccount.browserDenied");
    case "expired":
      return t("cloudAccount.expired");
    default:
      return null;
  }
}
