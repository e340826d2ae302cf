import { describe, expect, it } from "vitest";
import { filterChoices } from "../elements/choiceFilter";
import { checkStateLook, confidenceLook, originLook, severityLook } from "./badgeLooks";
import { cx } from "./classes";
import { providerOfWord } from "./ProviderMarks";
import { translate } from "../../text";

describe("badge tables", () => {
  it.each([
    ["severity critical", severityLook("critical"), { tone: "danger", icon: "alert", strong: true }],
    ["severity error", severityLook("error"), { tone: "danger", icon: "alert" }],
    ["confidence low", confidenceLook("low"), { tone: "neutral", icon: "shield" }],
    ["confidence of a prototype key", confidenceLook("constructor"), { tone: "neutral", icon: "shield" }],
    ["confidence confirmed", confidenceLook("confirmed"), { tone: "success", icon: "check" }],
    ["check skipped", checkStateLook("skipped"), { tone: "outline", icon: "dashed" }],
    ["check pending", checkStateLook("pending"), { tone: "warning", icon: "dashed" }],
  ])("%s", (_name, look, expected) => expect(look).toEqual(expected));

  it("labels the origins from the catalogue, unknown values as unknown", () => {
    expect(["app", "agent", "unknown", "robot"].map((v) => [originLook(v).tone, translate(originLook(v).labelKey ?? "")]))
      .toEqual([["accent", "Vantorel"], ["feature", "Agent"], ["outline", "Unknown"], ["outline", "Unknown"]]);
  });
});

describe("primitive helpers", () => {
  it("joins classes with the caller's last and drops empty entries", () => {
    expect(cx("a", false, "", null, undefined, "b")).toBe("a b");
  });

  it.each([["github", "github"], ["gitlab", "gitlab"], ["bitbucket", "bitbucket"], ["azure", "azure"], ["gitea", "azure"]])(
    "marks the provider word %s with %s", (word, mark) => expect(providerOfWord(word)).toBe(mark));

  it("filters choices by label and keyword, ignoring case", () => {
    const options = [{ value: "a", label: "Merge" }, { value: "b", label: "Rebase", keywords: ["linear"] }, { value: "c", label: "Fast-forward" }];
    expect(filterChoices(options, "LIN").map((o) => o.value)).toEqual(["b"]);
    expect(filterChoices(options, "  ").map((o) => o.value)).toEqual(["a", "b", "c"]);
    expect(filterChoices(options, "zzz")).toEqual([]);
  });
});
