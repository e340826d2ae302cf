import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACTION_BAR_FALLBACK, actionBarErrorText, createActionBarStore, initialValues, type ActionBarRequest } from "./actionBarStore";
import { avatarColourNumber, avatarInitials } from "./avatarColour";
import { codeSpans } from "./CodeSpans";
import { overflowOf } from "./ScrollCue";
import { PatchUnavailableError } from "./patchUnavailable";
import { createToastStore } from "./toastStore";

const prompt = (over: Partial<ActionBarRequest> = {}): ActionBarRequest => ({ kind: "prompt", message: "Delete?", ...over });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("action bar", () => {
  it("replaces an idle prompt and cancels it", () => {
    const bar = createActionBarStore();
    const cancelled: string[] = [];
    const first = prompt({ onCancel: () => cancelled.push("first") });
    bar.getState().open(first);
    bar.getState().open(prompt({ message: "Second" }));
    expect([bar.getState().request?.message, cancelled]).toEqual(["Second", ["first"]]);
  });

  it.each([
    ["a busy prompt of another owner", { ownerId: "a" }, true, { ownerId: "b" }, "Delete?"],
    ["a progress line of another owner", { kind: "progress" as const, ownerId: "a" }, false, { ownerId: "b" }, "Delete?"],
    ["a busy prompt of no owner", {}, true, {}, "Delete?"],
    ["a busy prompt of the same owner", { ownerId: "a" }, true, { ownerId: "a" }, "Next"],
  ])("keeps or yields %s", (_name, shown, busy, next, expected) => {
    const bar = createActionBarStore();
    const cancelled = vi.fn();
    bar.getState().open(prompt({ ...shown, onCancel: cancelled }));
    if (busy) bar.getState().update({ busy: true });
    bar.getState().open(prompt({ message: "Next", ...next }));
    expect(bar.getState().request?.message).toBe(expected);
    expect(cancelled).not.toHaveBeenCalled();
  });

  it("cancels only an idle prompt", () => {
    const bar = createActionBarStore();
    const cancelled = vi.fn();
    bar.getState().open(prompt({ onCancel: cancelled }));
    bar.getState().update({ busy: true });
    bar.getState().cancel();
    expect(bar.getState().request).not.toBeNull();
    bar.getState().update({ busy: false });
    bar.getState().cancel();
    expect([bar.getState().request, cancelled.mock.calls.length]).toEqual([null, 1]);
  });

  it("stops at the first field that does not validate, in field order, and runs nothing", () => {
    const bar = createActionBarStore();
    const confirmed = vi.fn();
    bar.getState().open(prompt({ onConfirm: confirmed, fields: [
      { kind: "text", id: "name", label: "Name", validate: (t) => (t === "" ? "Name is required." : null) },
      { kind: "text", id: "other", label: "Other", validate: () => "Never reached." },
    ] }));
    bar.getState().confirm({});
    expect([bar.getState().error, bar.getState().busy, confirmed.mock.calls.length]).toEqual(["Name is required.", false, 0]);
    bar.getState().confirm({ name: "x" });
    expect(bar.getState().error).toBe("Never reached.");
  });

  it("hides on success and keeps the prompt with the error text on failure", async () => {
    const bar = createActionBarStore();
    bar.getState().open(prompt({ onConfirm: () => Promise.resolve() }));
    bar.getState().confirm({});
    expect(bar.getState().busy).toBe(true);
    await settle();
    expect(bar.getState().request).toBeNull();

    const failing = prompt({ onConfirm: () => Promise.reject(new Error("")) });
    bar.getState().open(failing);
    bar.getState().confirm({});
    await settle();
    expect([bar.getState().request, bar.getState().busy, bar.getState().error]).toEqual([failing, false, ACTION_BAR_FALLBACK]);

    bar.getState().open(prompt({ onConfirm: () => { throw new Error("Refused at once."); } }));
    bar.getState().confirm({});
    expect([bar.getState().busy, bar.getState().error]).toEqual([false, "Refused at once."]);
  });

  it("drops the outcome of a request that is no longer shown", async () => {
    const bar = createActionBarStore();
    let fail: (e: unknown) => void = () => {};
    bar.getState().open(prompt({ ownerId: "o", onConfirm: () => new Promise((_r, reject) => { fail = reject; }) }));
    bar.getState().confirm({});
    bar.getState().open(prompt({ ownerId: "o", message: "Replaced" }));
    fail(new Error("late"));
    await settle();
    expect([bar.getState().request?.message, bar.getState().error]).toEqual(["Replaced", null]);
  });

  it.each([
    ["an error with a message", new Error("Locked."), "Locked."], ["a text", "Refused.", "Refused."],
    ["a blank text", "  ", ACTION_BAR_FALLBACK], ["an object", { code: 1 }, ACTION_BAR_FALLBACK],
  ])("error text of %s", (_name, error, expected) => expect(actionBarErrorText(error)).toBe(expected));

  it("gives every field its initial value", () => {
    expect(initialValues([{ kind: "text", id: "t", label: "T", initial: "x" }, { kind: "checkbox", id: "c", label: "C" },
      { kind: "choice", id: "k", label: "K", options: [{ value: "a", label: "A" }] }])).toEqual({ t: "x", c: false, k: "a" });
  });
});

describe("toasts", () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });
  const clock = { now: () => Date.now(), setTimeout: (task: () => void, ms: number) => setTimeout(task, ms),
    clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>) };

  it("keeps the newest four, with ids counting up", () => {
    const toasts = createToastStore(clock);
    const ids = ["one", "two", "three", "four", "five"].map((m) => toasts.getState().toast(m));
    expect(ids).toEqual([1, 2, 3, 4, 5]);
    expect(toasts.getState().toasts.map((t) => t.message)).toEqual(["two", "three", "four", "five"]);
  });

  it("removes a plain toast after 3200 ms and one with an action after ten seconds", () => {
    const toasts = createToastStore(clock);
    toasts.getState().toast("plain");
    toasts.getState().toast("undo offered", { action: { label: "Undo", run: () => {} }, tone: "success" });
    vi.advanceTimersByTime(3199);
    expect(toasts.getState().toasts).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(toasts.getState().toasts.map((t) => [t.message, t.tone, t.durationMs])).toEqual([["undo offered", "success", 10000]]);
    vi.advanceTimersByTime(6799);
    expect(toasts.getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toasts.getState().toasts).toEqual([]);
  });

  it("keeps a failure until it is dismissed, with or without an action", () => {
    const toasts = createToastStore(clock);
    const failed = toasts.getState().toast("pull refused", { tone: "danger" });
    toasts.getState().toast("push refused", { tone: "danger", action: { label: "Fetch", run: () => {} } });
    vi.advanceTimersByTime(60_000);
    expect(toasts.getState().toasts.map((t) => [t.message, t.durationMs])).toEqual([["pull refused", null], ["push refused", null]]);
    toasts.getState().dismiss(failed);
    expect(toasts.getState().toasts.map((t) => t.message)).toEqual(["push refused"]);
  });

  it("cancels the timer of a toast dismissed early", () => {
    const toasts = createToastStore(clock);
    const id = toasts.getState().toast("gone");
    toasts.getState().dismiss(id);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("avatar", () => {
  it.each([["Ada Lovelace", "AL"], ["grace", "G"], ["  ada   byron king ", "AB"], ["", ""]])("initials of %j", (name, expected) =>
    expect(avatarInitials(name)).toBe(expected));

  // Long names overflow 32 bits: the reference below wraps by hand.
  it.each(["", "a", "ab", "Ada Lovelace", "zzzzzzzzzzzzzzzz", "Ünïcödé 名前"])("colour of %j follows the 32-bit hash", (name) => {
    let h = 0;
    for (let i = 0; i < name.length; i += 1) h = (h * 31 + name.charCodeAt(i)) % 4294967296;
    if (h >= 2147483648) h -= 4294967296;
    expect(avatarColourNumber(name)).toBe((((h % 8) + 8) % 8) + 1);
  });
});

describe("patch unavailable", () => {
  it("names the file", () => {
    const error = new PatchUnavailableError("src/a.ts");
    expect([error.name, error.message]).toEqual(["PatchUnavailableError", "no faithful patch text is available for src/a.ts"]);
  });
});

describe("code spans", () => {
  it.each<[string, string, [boolean, string][]]>([
    ["a command inside a sentence", "Run `git gc` now.", [[false, "Run "], [true, "git gc"], [false, " now."]]],
    ["two commands", "`a` and `b`", [[true, "a"], [false, " and "], [true, "b"]]],
    ["none", "Plain text.", [[false, "Plain text."]]],
    ["a lone backquote kept", "It's `half", [[false, "It's `half"]]],
    ["a lone one after a pair", "`a` then `b", [[true, "a"], [false, " then `b"]]],
  ])("%s", (_name, text, expected) => {
    expect(codeSpans(text).map((s) => [s.code, s.text])).toEqual(expected);
  });
});

describe("a row's overflow", () => {
  it.each<[string, number, number, number, [boolean, boolean]]>([
    ["all of it in view", 0, 800, 800, [false, false]],
    ["more after", 0, 600, 900, [false, true]],
    ["scrolled to the middle", 150, 600, 900, [true, true]],
    ["scrolled to the end, a fraction of a pixel short", 299.5, 600, 900, [true, false]],
  ])("%s", (_name, left, client, scroll, [before, after]) => expect(overflowOf(left, client, scroll)).toEqual({ before, after }));
});
