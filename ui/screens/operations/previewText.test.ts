import { describe, expect, it } from "vitest";
import { supportLines } from "./previewText";

describe("Copy for support", () => {
  it.each([
    ["every part, one per line in order",
      { code: "VNT-GIT-001", summary: "Reset failed.", whatHappened: "index.lock exists", whatRemainsSafe: "Nothing moved.", recommendedAction: "Close other Git tools." },
      "VNT-GIT-001\nReset failed.\nindex.lock exists\nNothing moved.\nClose other Git tools."],
    ["only the parts the envelope gave", { summary: "Reset failed.", recommendedAction: "Try again." }, "Reset failed.\nTry again."],
  ])("%s", (_name, error, text) => expect(supportLines(error)).toBe(text));
});
