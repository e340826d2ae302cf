import { describe, expect, it } from "vitest";
import { colourTokens } from "../theme/tokens.mjs";
import { MINIMUM_CONTRAST, contrastRatio } from "./contrast";

// Every text colour the style sheet draws, on every background it is drawn on, in each preset.
const PRESETS = { graphite: 2, slate: 3, light: 4 } as const;
const colour = (token: string, column: number): string => {
  const row = colourTokens.find((r) => r[0] === `--vantorel-${token}`);
  if (!row) throw new Error(`no token ${token}`);
  const reference = row[column === 4 ? 6 : 5] as string | null;
  return reference ? colour(reference.replace("--vantorel-", ""), column) : row[column] as string;
};

const SURFACES = ["bg", "bg-subtle", "bg-elevated", "bg-overlay", "bg-hover", "bg-active"];
const SURFACE_TEXT = ["fg", "fg-muted", "fg-subtle", "fg-faint", "success", "warning", "danger", "info", "accent-fg", "feature",
  "commit-feat", "commit-fix", "commit-chore", "commit-docs", "commit-refactor", "commit-perf", "commit-release", "commit-test"];
type Use = keyof typeof MINIMUM_CONTRAST;
const PAIRS: [string, string, Use][] = [
  ...SURFACE_TEXT.flatMap((text) => SURFACES.map((surface): [string, string, Use] => [text, surface, "text"])),
  // The title bar and the status bar: the branch switcher, the upstream counts, the Safe Mode mark.
  ["chrome-foreground", "chrome", "text"], ["chrome-foreground-muted", "chrome", "text"], ["accent-on-chrome", "chrome", "text"],
  ["warning-on-chrome", "chrome", "text"], ["success-on-chrome", "chrome", "icon"], ["danger-on-chrome", "chrome", "icon"],
  // Tinted boxes, badges and the diff.
  ["fg-on-accent", "accent", "text"], ["accent-fg", "accent-soft", "text"], ["success", "success-soft", "text"],
  ["warning", "warning-soft", "text"], ["danger", "danger-soft", "text"], ["info", "info-soft", "text"], ["feature", "feature-soft", "text"],
  ["diff-add-text", "diff-add-bg", "text"], ["diff-del-text", "diff-del-bg", "text"], ["info", "diff-hunk-bg", "text"],
  ["fg", "diff-add-bg", "text"], ["fg", "diff-del-bg", "text"],
  ["launch-foreground", "launch-background", "text"],
  // Graph lanes and control borders are drawn, not read.
  ...[1, 2, 3, 4, 5, 6, 7, 8].map((n): [string, string, Use] => [`graph-${n}`, "bg", "icon"]),
  ["line-control", "bg", "icon"], ["focus-ring", "bg", "icon"],
];

describe("contrast of the theme's colours", () => {
  const cases = Object.entries(PRESETS).flatMap(([preset, column]) =>
    PAIRS.map(([text, background, use]) => ({ preset, column, text, background, use })));
  it.each(cases)("$preset: $text on $background ($use)", ({ column, text, background, use }) => {
    const ratio = contrastRatio(colour(text, column), colour(background, column));
    expect(ratio, `${text} on ${background}: ${ratio.toFixed(2)}:1`).toBeGreaterThanOrEqual(MINIMUM_CONTRAST[use]);
  });

  it.each([["#000000", "#FFFFFF", 21], ["#777777", "#FFFFFF", 4.48], ["#FFFFFF", "#FFFFFF", 1]])("%s on %s is %s:1", (a, b, want) => {
    expect(contrastRatio(a, b)).toBeCloseTo(want, 2);
  });

  it("the surface colours on the chrome are the illegible ones the chrome variants replace", () => {
    expect(contrastRatio(colour("fg-muted", PRESETS.light), colour("chrome", PRESETS.light))).toBeLessThan(MINIMUM_CONTRAST.text);
    expect(contrastRatio(colour("warning", PRESETS.light), colour("chrome", PRESETS.light))).toBeLessThan(MINIMUM_CONTRAST.text);
  });
});
