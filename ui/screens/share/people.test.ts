import { describe, expect, it } from "vitest";
import type { ShareGrant } from "../../bridge/records";
import { translate } from "../../text";
import { parseAccessExpiry } from "./accessExpiry";
import { addGrantTexts, checkQuickShare, expiryEdit, grantActions, grantUpdateBody, grantUpdateTexts, roleSelect, tokenCount } from "./people";

const grant = (more: Partial<ShareGrant> = {}): ShareGrant => ({
  id: "g-1", status: "active", role: "write", recipient: { email: "alex@example.com", displayName: "Alex" }, expiresAt: null,
  lastAccessAt: null, tokens: [], ...more,
});
const day = (text: string) => parseAccessExpiry(text) as string;
const date = (time: string) => time.slice(0, 10);

describe("the role select", () => {
  it.each<[string, string, Partial<ShareGrant>, boolean, ReturnType<typeof roleSelect>]>([
    ["a read-only share shows View only, whatever is stored", "read-only", { role: "write" }, false, { value: "read", writeSelectable: false, disabled: true }],
    ["a pr-bridge share shows the stored role", "pr-bridge", { role: "write" }, false, { value: "write", writeSelectable: true, disabled: false }],
    ["a terminal pr-bridge share", "pr-bridge", { role: "read" }, true, { value: "read", writeSelectable: true, disabled: true }],
    ["a revoked grant cannot change", "pr-bridge", { status: "revoked" }, false, { value: "write", writeSelectable: true, disabled: true }],
    ["an invited grant can", "pr-bridge", { status: "invited", role: "read" }, false, { value: "read", writeSelectable: true, disabled: false }],
  ])("%s", (_name, mode, more, terminal, expected) => expect(roleSelect(mode, grant(more), terminal)).toEqual(expected));
});

describe("an edited expiry", () => {
  const june = day("2030-06-15");
  it.each<[string, string | null, string, ReturnType<typeof expiryEdit>]>([
    ["the grant's own date is no change", june, "2030-06-15", { kind: "unchanged" }],
    ["a first expiry shortens access", null, "2030-06-15", { kind: "earlier", expiresAt: june }],
    ["an earlier date shortens it", june, "2030-06-01", { kind: "earlier", expiresAt: day("2030-06-01") }],
    ["a later date extends it", june, "2030-07-01", { kind: "later", expiresAt: day("2030-07-01") }],
    ["an emptied date removes it", june, "", { kind: "removed", expiresAt: null }],
    ["no date where there was none is no change", null, " ", { kind: "unchanged" }],
    ["an unreadable date", june, "2030-02-30", { kind: "unreadable" }],
  ])("%s", (_name, current, text, expected) => expect(expiryEdit(current, text)).toEqual(expected));
});

describe("the actions of a grant", () => {
  const shown = (status: string, terminal: boolean) => {
    const a = grantActions({ status }, terminal);
    return [a.resend && `resend${a.resend.disabled ? " (off)" : ""}`, a.pauseOrResume && `${a.pauseOrResume.action}${a.pauseOrResume.disabled ? " (off)" : ""}`,
      a.revoke && "revoke"].filter(Boolean);
  };
  it.each<[string, boolean, string[]]>([
    ["invited", false, ["resend", "pause", "revoke"]],
    ["active", false, ["pause", "revoke"]],
    ["paused", false, ["resume", "revoke"]],
    ["expired", false, ["revoke"]],
    ["revoked", false, []],
    ["invited", true, ["resend (off)", "pause (off)", "revoke"]],
    ["active", true, ["pause (off)", "revoke"]],
    ["revoked", true, []],
  ])("%s, terminal share %s", (status, terminal, expected) => expect(shown(status, terminal)).toEqual(expected));
});

it("counts live tokens against all of them", () => {
  const token = (revokedAt: string | null) => ({ revokedAt });
  const count = tokenCount([token(null), token("2026-01-02T00:00:00Z"), token(null)]);
  expect(count).toEqual({ live: 2, total: 3 });
  expect(translate("share.recipients.tokenCount", count)).toBe("2 of 3 live");
});

describe("quick share's checks", () => {
  const NOW = Date.parse("2030-06-15T12:00:00Z");
  const yesterday = new Date(NOW - 86_400_000);
  const local = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  const grants = [grant(), grant({ id: "g-2", status: "revoked", recipient: { email: "Old@Example.com", displayName: null } })];
  it.each<[string, string, string, ReturnType<typeof checkQuickShare>]>([
    ["an address in any case is sent in lower case", "  Kim@Example.COM ", "", { ok: true, email: "kim@example.com", expiresAt: null }],
    ["the same person in other letters is found", "Alex@Example.com", "", { ok: false, refusal: "share.recipients.addDuplicate" }],
    ["a revoked grant does not stand in the way", "old@example.com", "", { ok: true, email: "old@example.com", expiresAt: null }],
    ["no address", "", "", { ok: false, refusal: "share.recipients.addMissing" }],
    ["not an address", "kim at example", "", { ok: false, refusal: "share.recipients.addMissing" }],
    ["yesterday cannot be read as an expiry", "kim@example.com", local(yesterday), { ok: false, refusal: "share.wizard.recipientExpiryInvalid" }],
    ["an impossible day", "kim@example.com", "2030-02-30", { ok: false, refusal: "share.wizard.recipientExpiryInvalid" }],
    ["a future day", "kim@example.com", "2030-07-01", { ok: true, email: "kim@example.com", expiresAt: day("2030-07-01") }],
  ])("%s", (_name, typed, expiry, expected) => expect(checkQuickShare(grants, typed, expiry, NOW)).toEqual(expected));
  it("shows the unreadable-date text for yesterday", () => {
    const checked = checkQuickShare([], "kim@example.com", local(yesterday), NOW);
    expect(!checked.ok && translate(checked.refusal)).toBe("That expiry date could not be read.");
  });
});

describe("what a grant change confirms and sends", () => {
  const t = translate;
  it.each<[string, Parameters<typeof grantUpdateBody>[1], Record<string, unknown>, string, string, boolean]>([
    ["role up", { kind: "role", role: "write" }, { grantId: "g-1", role: "write" }, "Give this recipient write access", "Change role", true],
    ["role down", { kind: "role", role: "read" }, { grantId: "g-1", role: "read" }, "Take away this recipient's write access", "Change role", false],
    ["expiry removed", { kind: "expiry", edit: { kind: "removed", expiresAt: null } }, { grantId: "g-1", expiresAt: null },
      "Remove this recipient's expiry", "Change expiry", false],
    ["expiry earlier", { kind: "expiry", edit: { kind: "earlier", expiresAt: "2030-06-15T21:59:59.999Z" } },
      { grantId: "g-1", expiresAt: "2030-06-15T21:59:59.999Z" }, "Shorten this recipient's access", "Change expiry", false],
    ["expiry later", { kind: "expiry", edit: { kind: "later", expiresAt: "2030-06-15T21:59:59.999Z" } },
      { grantId: "g-1", expiresAt: "2030-06-15T21:59:59.999Z" }, "Extend this recipient's access", "Change expiry", false],
    ["pause", { kind: "pause" }, { grantId: "g-1", action: "pause" }, "Pause this recipient", "Pause", false],
    ["resume", { kind: "resume" }, { grantId: "g-1", action: "resume" }, "Resume this recipient", "Resume", false],
    ["revoke", { kind: "revoke" }, { grantId: "g-1", action: "revoke" }, "Revoke this recipient's access", "Revoke", false],
  ])("%s", (_name, update, body, title, confirm, acknowledged) => {
    const texts = grantUpdateTexts(update, "alex@example.com", t, date);
    expect(grantUpdateBody("g-1", update)).toEqual(body);
    expect([texts.title, texts.confirmLabel, !!texts.acknowledgement]).toEqual([title, confirm, acknowledged]);
    expect(texts.consequences.every((line) => !line.startsWith("share."))).toBe(true);
    expect(texts.consequences.at(-1)).toBe(update.kind === "pause" ? "Nothing is deleted. Resuming restores access under the same role and expiry."
      : update.kind === "resume" ? "It takes effect once the serving nodes acknowledge the change, not instantly." : "Anything they clone, copy, or cache cannot be recalled.");
  });

  it("names the new day in the expiry summary", () => {
    expect(grantUpdateTexts({ kind: "expiry", edit: { kind: "later", expiresAt: "2030-07-01T21:59:59.999Z" } }, "alex@example.com", t, date).summary)
      .toBe("alex@example.com will have access until 2030-07-01.");
  });

  it("asks write access of a new recipient to be acknowledged, and names the rules and the expiry", () => {
    const share = { name: "Docs", counts: { rules: 3, grants: 1 } };
    const write = addGrantTexts(share, "kim@example.com", "write", null, t, date);
    expect(write.title).toBe("Give write access");
    expect(write.acknowledgement).toBe("I understand that this recipient's pushes will run this repository's CI.");
    expect(write.consequences.slice(0, 2)).toEqual(["They can read every path this share's 3 rules cover, and nothing outside them.", "Access expiry: No expiry."]);
    expect(write.consequences).toContain("Recipient pushes will run this repository's CI.");
    const read = addGrantTexts(share, "kim@example.com", "read", "2030-07-01T21:59:59.999Z", t, date);
    expect([read.title, read.acknowledgement, read.consequences[1], read.consequences.length]).toEqual(["Give read access", undefined, "Access expiry: 2030-07-01.", 7]);
  });
});
