import { describe, expect, it } from "vitest";
import { FOCUS_RETURNED, createOpenerMemory, handOverFocus, rememberFocus, restoreFocus, returnFocus, yieldingFocusReturn } from "./focus";

// A stand-in for a page element: whether it is on the page, what focused it, its attributes and
// its blur listeners.
function element(name: string, log: string[]) {
  const attributes = new Set<string>();
  const onBlur: (() => void)[] = [];
  return {
    isConnected: true,
    attributes,
    focus(options?: FocusOptions) { log.push(`${name}${(options as { focusVisible?: boolean })?.focusVisible ? " (ring)" : ""}`); },
    setAttribute(attribute: string) { attributes.add(attribute); },
    removeAttribute(attribute: string) { attributes.delete(attribute); },
    addEventListener(_type: "blur", listener: () => void) { onBlur.push(listener); },
    blur() { onBlur.splice(0).forEach((listener) => listener()); },
  };
}

// A dialog's close as the kit reports it: whether its own focus choice was set aside.
function close() {
  let prevented = false;
  restoreFocus({ preventDefault: () => { prevented = true; } });
  return prevented ? "ours" : "kit";
}

type Step = "palette closes" | "palette hands over, then closes" | "dialog closes" | "opener leaves the page";

describe("the focus return of the palette and the dialogs it opens", () => {
  it.each<[string, boolean, Step[], string[], string[]]>([
    ["the palette closed by Escape gives the focus back to its opener", true, ["palette closes"], ["ours"], ["opener (ring)"]],
    ["settings opened from the palette give it back to where the palette was opened", true,
      ["palette hands over, then closes", "dialog closes"], ["ours", "ours"], ["opener (ring)"]],
    ["a second close has nothing left to give back", true, ["palette closes", "dialog closes"], ["ours", "kit"], ["opener (ring)"]],
    ["an opener that left the page leaves it to the kit", true, ["opener leaves the page", "palette closes"], ["kit"], []],
    ["nothing remembered: no hand-over, the kit's choice", false, ["palette hands over, then closes", "dialog closes"], ["kit", "kit"], []],
  ])("%s", (_name, remembered, steps, closes, focused) => {
    const log: string[] = [];
    const opener = element("opener", log);
    rememberFocus(remembered ? opener : null);
    const outcomes: string[] = [];
    for (const step of steps) {
      if (step === "opener leaves the page") opener.isConnected = false;
      else {
        if (step === "palette hands over, then closes") handOverFocus();
        outcomes.push(close());
      }
    }
    expect(outcomes).toEqual(closes);
    expect(log).toEqual(focused);
  });

  it("marks the element given the focus back until it loses it", () => {
    const log: string[] = [];
    const opener = element("opener", log);
    rememberFocus(opener);
    close();
    expect(opener.attributes.has(FOCUS_RETURNED)).toBe(true);
    opener.blur();
    expect(opener.attributes.has(FOCUS_RETURNED)).toBe(false);
  });

  it("a dialog's own opener memory returns the focus once, and not to a control that is gone", () => {
    const log: string[] = [];
    const card = element("clone card", log);
    const memory = createOpenerMemory();
    const restore = () => { let ours = false; memory.restore({ preventDefault: () => { ours = true; } }); return ours; };
    memory.remember(card);
    expect([restore(), restore()]).toEqual([true, false]);
    memory.remember(card);
    card.isConnected = false;
    expect(restore()).toBe(false);
    memory.remember("not an element");
    expect(restore()).toBe(false);
    expect(log).toEqual(["clone card (ring)"]);
  });

  it.each<[string, boolean, "none" | "on the page" | "gone", boolean, string[]]>([
    ["an opener on the page takes it, whatever the fallback", true, "on the page", true, ["opener (ring)"]],
    ["an opener gone hands it to the fallback", false, "on the page", true, ["mode area (ring)"]],
    ["an opener gone and no fallback: the kit's choice", false, "none", false, []],
    ["an opener gone and a fallback gone as well: the kit's choice", false, "gone", false, []],
  ])("%s", (_name, openerThere, fallbackState, ours, focused) => {
    const log: string[] = [];
    const opener = element("opener", log);
    opener.isConnected = openerThere;
    const area = element("mode area", log);
    area.isConnected = fallbackState === "on the page";
    expect(returnFocus(opener, () => (fallbackState === "none" ? null : area))).toBe(ours);
    expect(log).toEqual(focused);
  });

  it("nothing remembered is not handed to the fallback", () => {
    const log: string[] = [];
    expect(returnFocus(null, () => element("mode area", log))).toBe(false);
    expect(log).toEqual([]);
  });
});

describe("the focus return of a closing list, menu or popover", () => {
  // The kit's return comes in a timer after the layer has gone; by then the person may have
  // moved on to another control.
  it.each<[string, "the body" | "another control", boolean, boolean, string[]]>([
    ["a focus fallen to the body with the layer: the kit gives it back", "the body", false, false, []],
    ["a focus fallen to the body: the layer's own return runs", "the body", true, false, ["own return"]],
    ["a control taken meanwhile keeps it, the kit's return set aside", "another control", false, true, []],
    ["a control taken meanwhile keeps it, the layer's own return set aside too", "another control", true, true, []],
  ])("%s", (_name, holder, ownReturn, prevented, ran) => {
    const log: string[] = [];
    let setAside = false;
    const event = { preventDefault: () => { setAside = true; } } as unknown as Event;
    const held = () => (holder === "the body" ? null : {});
    yieldingFocusReturn(ownReturn ? () => log.push("own return") : undefined, held)(event);
    expect(setAside).toBe(prevented);
    expect(log).toEqual(ran);
  });
});
