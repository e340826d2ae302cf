import { describe, expect, it } from "vitest";
import { importCircles, importGraph, importsOf, upwardImports } from "./importGraph.mjs";

describe("the interface's import graph", () => {
  const graph = importGraph();

  it("reads every kind of relative import, and leaves packages out", () => {
    expect(importsOf([
      'import { a } from "./a";',
      'import type { B } from "../b";',
      'export { c } from "./c";',
      'export * from "./d";',
      'import "./e.css";',
      'const f = await import("./f");',
      'import React from "react";',
      '// import { g } from "./g";',
    ].join("\n"))).toEqual(["./a", "../b", "./c", "./d", "./e.css", "./f"]);
  });

  it("finds a circle and a module that imports itself, and passes a chain", () => {
    const g = new Map([["/r/a", ["/r/b"]], ["/r/b", ["/r/c"]], ["/r/c", ["/r/a"]], ["/r/d", ["/r/d"]], ["/r/e", ["/r/a"]]]);
    expect(importCircles(g, "/r")).toEqual([["a", "b", "c"], ["d"]]);
  });

  it("has read the sources", () => {
    expect(graph.size).toBeGreaterThan(100);
  });

  it("has no circle", () => {
    expect(importCircles(graph)).toEqual([]);
  });

  // The kit imports no screen and no part of the frame; a screen imports no part of the frame.
  it("has no import from a floor up into one above it", () => {
    expect(upwardImports(graph)).toEqual([]);
  });
});
