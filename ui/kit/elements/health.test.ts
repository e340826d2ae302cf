import { describe, expect, it } from "vitest";
import type { HealthReport } from "../../bridge/records";
import { shownHealth, type HealthShape } from "./health";

type Groups = NonNullable<HealthShape["groups"]>;
const group = (severity: Groups[number]["severity"], findings = 1): Groups[number] =>
  ({ severity, findings: Array.from({ length: findings }, () => ({ category: "lfs" })) });

describe("the health badge", () => {
  it.each<[string, HealthReport["status"], Groups | undefined, ReturnType<typeof shownHealth>]>([
    ["only informational findings read as healthy, their notes counted", "attention", [group("info", 2)], { status: "healthy", notes: 2 }],
    ["a warning is attention", "attention", [group("info"), group("warning")], { status: "attention", notes: 0 }],
    ["a group of unknown severity stays attention", "attention", [group(undefined)], { status: "attention", notes: 0 }],
    ["an older answer without groups keeps its status", "attention", undefined, { status: "attention", notes: 0 }],
    ["damaged stays damaged", "damaged", [group("error")], { status: "damaged", notes: 0 }],
    ["healthy stays healthy", "healthy", [], { status: "healthy", notes: 0 }],
  ])("%s", (_name, status, groups, want) => expect(shownHealth({ status, groups })).toEqual(want));
});
