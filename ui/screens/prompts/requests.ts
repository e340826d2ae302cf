// What each repository prompt asks for and hands to the preview: its action-bar fields and the
// operation request built from the confirmed values. Pure, so that the tables can check them.
import type { ActionBarField, ActionBarValues } from "../../kit/elements/actionBarStore";
import type { Translate } from "../../text";
import { nameProblem } from "./rules";

export interface PromptRequest { type: string; intent: string; parameters: Record<string, string> }

export interface PromptSpec {
  message: string;
  confirmLabel: string;
  fields: ActionBarField[];
  request(values: ActionBarValues): PromptRequest;
}

const text = (values: ActionBarValues, id: string) => (typeof values[id] === "string" ? (values[id] as string).trim() : "");
const flag = (values: ActionBarValues, id: string) => (values[id] === true ? "true" : "false");

export function branchCreatePrompt(t: Translate, start: { point?: string | null; label: string; suggested?: string }): PromptSpec {
  const k = "repoPrompts.branch.";
  return {
    message: t(`${k}message`, { start: start.label }),
    confirmLabel: t(`${k}confirm`),
    fields: [
      { kind: "text", id: "name", label: t(`${k}name`), placeholder: t(`${k}namePlaceholder`), initial: start.suggested ?? "", mono: true,
        validate: (value) => nameProblem(value, t(`${k}nameRequired`), t(`${k}nameInvalid`)) },
      { kind: "checkbox", id: "switch", label: t(`${k}switch`), initial: !start.point },
    ],
    request: (values) => {
      const name = text(values, "name");
      return { type: "branch-create", intent: t(`${k}intent`, { branch: name, start: start.label }),
        parameters: { name, ...(start.point ? { startPoint: start.point } : {}), switch: flag(values, "switch") } };
    },
  };
}

export function tagCreatePrompt(t: Translate, commit: { oid: string; shortOid: string }, annotated: boolean): PromptSpec {
  const k = "repoPrompts.tag.";
  const fields: ActionBarField[] = [
    { kind: "text", id: "name", label: t(`${k}name`), placeholder: t(`${k}namePlaceholder`), mono: true,
      validate: (value) => nameProblem(value, t(`${k}nameRequired`), t(`${k}nameInvalid`)) },
  ];
  if (annotated) {
    fields.push({ kind: "text", id: "message", label: t(`${k}message`), placeholder: t(`${k}messagePlaceholder`),
      validate: (value) => (value.trim() === "" ? t(`${k}messageRequired`) : null) });
    fields.push({ kind: "checkbox", id: "sign", label: t(`${k}sign`), initial: false });
  }
  return {
    message: t(annotated ? `${k}messageAnnotated` : `${k}messagePlain`, { commit: commit.shortOid }),
    confirmLabel: t(`${k}confirm`),
    fields,
    request: (values) => {
      const name = text(values, "name");
      return { type: "tag-create",
        intent: t(annotated ? `${k}intentAnnotated` : `${k}intent`, { name, commit: commit.shortOid }),
        parameters: { name, target: commit.oid, annotated: String(annotated),
          ...(annotated ? { message: text(values, "message"), sign: flag(values, "sign") } : {}) } };
    },
  };
}

export function stashBranchPrompt(t: Translate, stash: { index: number; message: string; oid: string }): PromptSpec {
  const k = "repoPrompts.stashBranch.";
  return {
    message: t(`${k}message`, { index: stash.index, message: stash.message }),
    confirmLabel: t(`${k}confirm`),
    fields: [
      { kind: "text", id: "name", label: t("repoPrompts.branch.name"), initial: `stash/${stash.index}`, mono: true,
        validate: (value) => nameProblem(value, t("repoPrompts.branch.nameRequired"), t("repoPrompts.branch.nameInvalid")) },
    ],
    request: (values) => {
      const branch = text(values, "name");
      return { type: "stash-branch", intent: t(`${k}intent`, { branch, index: stash.index }),
        parameters: { index: String(stash.index), stashOid: stash.oid, branch } };
    },
  };
}

export function stashWithMessagePrompt(t: Translate): PromptSpec {
  const k = "repoPrompts.stashMessage.";
  return {
    message: t(`${k}message`),
    confirmLabel: t(`${k}confirm`),
    fields: [
      { kind: "text", id: "message", label: t(`${k}field`), placeholder: t(`${k}placeholder`) },
      { kind: "checkbox", id: "untracked", label: t(`${k}untracked`), initial: true },
    ],
    request: (values) => {
      const message = text(values, "message");
      return { type: "stash-create", intent: t(`${k}intent`),
        parameters: { ...(message ? { message } : {}), includeUntracked: flag(values, "untracked"), keepIndex: "false" } };
    },
  };
}
