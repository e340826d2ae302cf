import { describe, expect, it } from "vitest";
import { createGate } from "./gate";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("read gate", () => {
  it("never runs more than its limit, though a task arrives as another ends", async () => {
    const gate = createGate(2);
    let now = 0;
    let most = 0;
    const ends: (() => void)[] = [];
    const task = () => gate.run(() => {
      now += 1;
      most = Math.max(most, now);
      return new Promise<void>((resolve) => ends.push(() => { now -= 1; resolve(); }));
    });
    const runs = [task(), task(), task()];
    await settle();
    expect([now, gate.waiting]).toEqual([2, 1]);
    // One ends and, after its place is given up but before its waiter resumes, another arrives.
    ends.shift()!();
    await Promise.resolve();
    runs.push(task());
    await settle();
    expect(most).toBe(2);
    expect([now, gate.waiting]).toEqual([2, 1]);
    while (ends.length) {
      ends.shift()!();
      await settle();
    }
    await Promise.all(runs);
    expect([most, gate.running, gate.waiting]).toEqual([2, 0, 0]);
  });

  it("frees the place of a task that fails", async () => {
    const gate = createGate(1);
    await expect(gate.run(() => Promise.reject(new Error("no")))).rejects.toThrow("no");
    expect(await gate.run(async () => "next")).toBe("next");
    expect(gate.running).toBe(0);
  });
});
