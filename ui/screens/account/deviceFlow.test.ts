import { describe, expect, it } from "vitest";
import { flush } from "../../stores/testing";
import { translate } from "../../text";
import {
  createAttemptRunner, DEFAULT_DEVICE_NAME, failedText, mapPollAnswer, mapStartAnswer, newAttemptId, readDeviceName, runDeviceFlow,
  type FlowSteps, type PendingFlow, type PollAnswer, type SignInClient, type StartAnswer,
} from "./deviceFlow";

// A clock that moves only when the flow waits: every wait is recorded and passes at once.
function virtualClock(start = 1_000_000) {
  let now = start;
  const waits: number[] = [];
  return { waits, now: () => now, wait: async (ms: number) => { waits.push(ms); now += ms; }, advance: (ms: number) => { now += ms; } };
}

const START: StartAnswer = { stateId: "dc-1", userCode: "WXYZ-2345", verificationUri: "https://app.cloud.test/device#code=WXYZ-2345", expiresIn: 600, interval: 5 };

function steps(changes: Partial<FlowSteps> & { clock?: ReturnType<typeof virtualClock> } = {}) {
  const clock = changes.clock ?? virtualClock();
  const pending: PendingFlow[] = [];
  const polled: string[] = [];
  const base: FlowSteps = {
    start: async () => START,
    poll: async (stateId) => { polled.push(stateId); return { kind: "pending", slowDown: false }; },
    cancelled: () => false,
    now: clock.now,
    wait: clock.wait,
    onPending: (flow) => pending.push(flow),
  };
  return { clock, pending, polled, flow: { ...base, ...changes } };
}

// Answers in order, the last one repeated.
const answers = (...list: (PollAnswer | Error)[]) => {
  let i = 0;
  return async () => {
    const next = list[Math.min(i, list.length - 1)];
    i += 1;
    if (next instanceof Error) throw next;
    return next;
  };
};

describe("runDeviceFlow", () => {
  it("gives a zero expiry one second and polls every second at an interval of zero", async () => {
    const short = steps({ start: async () => ({ ...START, expiresIn: 0, interval: 0 }) });
    expect(await runDeviceFlow(short.flow)).toEqual({ kind: "expired" });
    expect(short.pending).toEqual([{ stateId: "dc-1", userCode: START.userCode, verificationUri: START.verificationUri, expiresAt: 1_001_000 }]);
    expect(short.clock.waits).toEqual([1000]);

    const everySecond = steps({ start: async () => ({ ...START, expiresIn: 4, interval: 0 }) });
    expect(await runDeviceFlow(everySecond.flow)).toEqual({ kind: "expired" });
    expect(everySecond.clock.waits).toEqual([1000, 1000, 1000, 1000]);
    expect(everySecond.polled).toEqual(["dc-1", "dc-1", "dc-1"]);
  });

  it("raises the interval by 5 s per slow-down and never waits past the expiry", async () => {
    const slow = { kind: "pending", slowDown: true } as const;
    const run = steps({ start: async () => ({ ...START, expiresIn: 60 }), poll: answers(slow, slow, slow, { kind: "pending", slowDown: false }) });
    expect(await runDeviceFlow(run.flow)).toEqual({ kind: "expired" });
    // 5 s, then 20 s after three slow-downs; the last wait is what is left of the minute.
    expect(run.clock.waits).toEqual([5000, 10000, 15000, 20000, 10000]);
  });

  it.each([
    ["approved", { status: "approved" }, { kind: "connected" }],
    ["denied", { status: "denied" }, { kind: "denied" }],
    ["expired", { status: "expired" }, { kind: "expired" }],
    ["an unknown answer", { status: "weird" }, { kind: "expired" }],
  ])("ends on %s", async (_name, answer, result) => {
    const run = steps({ poll: async () => mapPollAnswer(answer) });
    expect(await runDeviceFlow(run.flow)).toEqual(result);
    expect(run.polled).toEqual([]);
  });

  it("carries the last failed poll to the expiry, whose text the dialog shows as the expiry's", async () => {
    const run = steps({ start: async () => ({ ...START, expiresIn: 12 }),
      poll: answers(new Error("first failure"), new Error("the cloud is unreachable")) });
    const result = await runDeviceFlow(run.flow);
    expect(result).toEqual({ kind: "expired", error: "the cloud is unreachable" });
    expect(failedText(result, translate)).toBe("That sign-in link expired. Get a new one to try again.");
  });

  it("ends a failed start as denied with the envelope's what-happened text", async () => {
    const envelope = { code: "VNT-CLOUD-0503", summary: "The Vantorel cloud is unavailable.", whatHappened: "the device code could not be requested" };
    const run = steps({ start: async () => { throw envelope; } });
    const result = await runDeviceFlow(run.flow);
    expect(result).toEqual({ kind: "denied", error: "the device code could not be requested" });
    expect(run.pending).toEqual([]);
    expect(failedText(result, translate)).toBe("the device code could not be requested");
    expect(failedText({ kind: "denied" }, translate)).toBe("Sign-in was declined in the browser.");
    expect(failedText({ kind: "cancelled" }, translate)).toBeNull();
  });

  // Cancelled while each await was running: the flow says "cancelled" and polls no further.
  it.each([
    ["the start answers", "start", false],
    ["the start fails", "start", true],
    ["the wait passes", "wait", false],
    ["a poll answers pending", "poll", false],
    ["a poll fails", "poll", true],
    ["a poll answers approved", "approve", false],
  ])("is cancelled when it was cancelled before %s", async (_name, at, fails) => {
    let cancelled = false;
    let polls = 0;
    const clock = virtualClock();
    const run = steps({
      clock,
      cancelled: () => cancelled,
      start: async () => { if (at === "start") { cancelled = true; if (fails) throw new Error("start failed"); } return START; },
      wait: async (ms) => { await clock.wait(ms); if (at === "wait") cancelled = true; },
      poll: async () => {
        polls += 1;
        if (at === "poll" || at === "approve") cancelled = true;
        if (fails) throw new Error("poll failed");
        return at === "approve" ? { kind: "connected" } : { kind: "pending", slowDown: false };
      },
    });
    expect(await runDeviceFlow(run.flow)).toEqual({ kind: "cancelled" });
    expect(polls).toBeLessThanOrEqual(1);
  });

  it("maps the start answer's fields", () => {
    expect(mapStartAnswer({ deviceCode: "dc", userCode: "U", verificationUri: "https://x", expiresIn: 600, interval: 5 }))
      .toEqual({ stateId: "dc", userCode: "U", verificationUri: "https://x", expiresIn: 600, interval: 5 });
    expect(mapStartAnswer({ deviceCode: "dc" })).toMatchObject({ expiresIn: 0, interval: 0 });
    expect(mapPollAnswer({ status: "slow_down" })).toEqual({ kind: "pending", slowDown: true });
    expect(mapPollAnswer(null)).toEqual({ kind: "expired" });
  });
});

describe("attempts", () => {
  it("makes ids of 16 random bytes as 32 lowercase hex digits", () => {
    expect(newAttemptId((bytes) => bytes.fill(0xab))).toBe("ab".repeat(16));
    expect(newAttemptId()).toMatch(/^[0-9a-f]{32}$/);
    expect(newAttemptId()).not.toBe(newAttemptId());
  });

  it.each([
    ["a trimmed name", async () => "  Desk  ", "Desk"],
    ["an empty name", async () => "   ", DEFAULT_DEVICE_NAME],
    ["a failed read", async () => { throw new Error("no"); }, DEFAULT_DEVICE_NAME],
  ])("reads the device name: %s", async (_name, read, expected) => expect(await readDeviceName(read)).toBe(expected));

  // A client whose start and poll wait for the test; every call is recorded.
  function signInClient() {
    const log: string[] = [];
    const starts: { id: string; answer(value: unknown): void; fail(error: unknown): void }[] = [];
    let poll: () => Promise<unknown> = async () => ({ status: "pending" });
    const client: SignInClient = {
      deviceName: async () => " Desk ",
      startDeviceSignIn: (id, name) => {
        log.push(`start ${id} ${name}`);
        return new Promise((answer, fail) => starts.push({ id, answer, fail }));
      },
      pollDeviceSignIn: (id, code, name) => { log.push(`poll ${id} ${code} ${name}`); return poll(); },
      cancelDeviceSignIn: async (id) => { log.push(`cancel ${id}`); throw new Error("cancel failures are ignored"); },
    };
    return { client, log, starts, setPoll: (next: () => Promise<unknown>) => { poll = next; } };
  }
  const ids = () => { let n = 0; return () => `attempt-${++n}`; };
  const startAnswer = { deviceCode: "dc-1", userCode: "WXYZ-2345", verificationUri: "https://x", expiresIn: 600, interval: 5 };

  it("cancels and awaits the current attempt before a new one, and only the current one reaches the dialog", async () => {
    const { client, log, starts, setPoll } = signInClient();
    const runner = createAttemptRunner(client, virtualClock(), ids());
    const seen: string[] = [];
    const first = runner.run((flow) => seen.push(`first ${flow.userCode}`));
    await flush();
    expect(runner.running()).toBe(true);
    const second = runner.run((flow) => seen.push(`second ${flow.userCode}`));
    await flush();
    // The first start answers only after it was replaced: its code never reaches the dialog.
    starts[0].answer(startAnswer);
    expect(await first).toEqual({ kind: "cancelled" });
    await flush();
    setPoll(async () => ({ status: "approved" }));
    starts[1].answer({ ...startAnswer, userCode: "ABCD-9999" });
    expect(await second).toEqual({ kind: "connected" });
    expect(seen).toEqual(["second ABCD-9999"]);
    expect(log).toEqual(["start attempt-1 Desk", "cancel attempt-1", "start attempt-2 Desk", "poll attempt-2 dc-1 Desk", "cancel attempt-2"]);
    expect(runner.running()).toBe(false);
  });

  it("closes an attempt on the back end whatever its end, and once", async () => {
    for (const ending of [{ status: "denied" }, { status: "expired" }, new Error("offline")]) {
      const { client, log, starts, setPoll } = signInClient();
      const clock = virtualClock();
      setPoll(async () => { if (ending instanceof Error) { clock.advance(600_000); throw ending; } return ending; });
      const runner = createAttemptRunner(client, clock, ids());
      const done = runner.run(() => undefined);
      await flush();
      starts[0].answer(startAnswer);
      expect((await done).kind).not.toBe("connected");
      expect(log.filter((line) => line.startsWith("cancel"))).toEqual(["cancel attempt-1"]);
    }
    const failing = signInClient();
    const runner = createAttemptRunner(failing.client, virtualClock(), ids());
    const done = runner.run(() => undefined);
    await flush();
    failing.starts[0].fail({ whatHappened: "refused" });
    expect(await done).toEqual({ kind: "denied", error: "refused" });
    expect(failing.log).toEqual(["start attempt-1 Desk", "cancel attempt-1"]);
  });

  it("drops an answer that came after cancelling, and a closed runner starts nothing", async () => {
    const { client, log, starts, setPoll } = signInClient();
    let answerPoll: (value: unknown) => void = () => undefined;
    setPoll(() => new Promise((answer) => { answerPoll = answer; }));
    const runner = createAttemptRunner(client, virtualClock(), ids());
    const done = runner.run(() => undefined);
    await flush();
    starts[0].answer(startAnswer);
    await flush();
    const cancelling = runner.cancel();
    answerPoll({ status: "denied" });
    await cancelling;
    expect(await done).toEqual({ kind: "cancelled" });
    runner.close();
    expect(await runner.run(() => undefined)).toEqual({ kind: "cancelled" });
    expect(log.filter((line) => line.startsWith("start"))).toEqual(["start attempt-1 Desk"]);
  });
});
