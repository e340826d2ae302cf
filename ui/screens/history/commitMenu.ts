// The commit actions menu of a row: which items it holds, which are enabled, and what each does.
// Changes go to the operation preview, directly or through a repository dialog or prompt.
import type { CommitNode } from "../../bridge/records";
import { navigationStore } from "../../stores";
import type { RebaseAction } from "../../stores/navigation";
import { promptBranchCreate } from "../prompts/promptBranchCreate";
import { promptTagCreate } from "../prompts/promptTagCreate";
import type { ChoiceField } from "../../kit/elements/actionBarStore";
import type { Translate } from "../../text";
import type { RebaseActions } from "./commitGraph";

export type MenuAction =
  | { kind: "preview"; type: string; intent: string; parameters: Record<string, string> }
  | { kind: "dialog"; dialog: "worktree" | "branch" | "tag" | "edit-message" | "interactive-rebase"; open: () => void }
  | { kind: "mainline"; type: "revert" | "cherry-pick" }
  | { kind: "compare" }
  | { kind: "copy"; text: string };

export type MenuEntry =
  | { kind: "item"; id: string; label: string; enabled: boolean; danger?: boolean; action: MenuAction }
  | { kind: "submenu"; id: string; label: string; items: MenuEntry[] }
  | { kind: "separator"; id: string };

export interface MenuContext {
  headOid: string | null;
  currentBranch: string;
  rebase: RebaseActions;
  compareOffered: boolean;
}

export type PreviewAction = Extract<MenuAction, { kind: "preview" }>;

const preview = (type: string, intent: string, parameters: Record<string, string>): PreviewAction => ({ kind: "preview", type, intent, parameters });

// The repository dialogs open on the repository history mode shows, the active one.
const active = () => navigationStore.getState().activeRepoId;
const dialog = (name: Extract<MenuAction, { kind: "dialog" }>["dialog"], open: (repositoryId: string) => void): MenuAction =>
  ({ kind: "dialog", dialog: name, open: () => open(active()) });
const rebase = (baseOid: string, initialAction?: { oid: string; action: RebaseAction }, initialMove?: { oid: string; direction: "up" | "down" }) =>
  dialog("interactive-rebase", (repositoryId) => navigationStore.getState().setInteractiveRebase({ repositoryId, baseOid, initialAction, initialMove }));

export function commitMenu(commit: CommitNode, context: MenuContext, t: Translate): MenuEntry[] {
  const { headOid, currentBranch, rebase: rewrite } = context;
  const isHead = commit.oid === headOid;
  const short = commit.shortOid;
  const hasParent = commit.parents.length > 0;
  const merge = commit.parents.length > 1;
  const branchItems: MenuEntry[] = [];
  for (const ref of commit.refs) {
    if (ref.type === "local-branch" && ref.shortName !== currentBranch) {
      branchItems.push({ kind: "item", id: `switch:${ref.name}`, label: t("history.switchTo", { branch: ref.shortName }),
        enabled: !ref.checkedOutWorktreeId, action: preview("checkout", `Switch to ${ref.shortName}`, { ref: ref.shortName }) });
    }
    if (ref.type === "remote-branch" && ref.shortName.includes("/")) {
      const local = ref.shortName.slice(ref.shortName.indexOf("/") + 1);
      branchItems.push({ kind: "item", id: `track:${ref.name}`, label: t("contextMenu.checkoutRemoteAsLocal", { local }), enabled: true,
        action: preview("branch-checkout-remote", t("contextMenu.checkoutRemoteIntent", { local, remote: ref.shortName }),
          { remoteRef: ref.shortName, localBranch: local }) });
    }
  }
  const resetItem = (mode: "soft" | "mixed" | "hard", key: string, what: string): MenuEntry => ({
    kind: "item", id: `reset:${mode}`, label: t(key), enabled: true, danger: mode === "hard",
    action: preview("reset", `Reset ${currentBranch} to ${short}: ${mode} (${what})`, { mode, target: commit.oid }) });
  const entries: MenuEntry[] = [
    ...branchItems,
    ...(branchItems.length > 0 ? [{ kind: "separator", id: "after-branches" } as const] : []),
    { kind: "item", id: "checkout", label: t("history.checkoutThisCommit"), enabled: !isHead,
      action: preview("checkout", `Checkout commit ${short}`, { ref: commit.oid }) },
    { kind: "item", id: "worktree", label: t("contextMenu.createWorktree"), enabled: true,
      action: dialog("worktree", (repositoryId) => navigationStore.getState().setCreateWorktreeFor({ repositoryId, startPoint: commit.oid,
        suggestedBranch: `worktree-${short}` })) },
    { kind: "item", id: "branch", label: t("contextMenu.createBranch"), enabled: true,
      action: dialog("branch", (repositoryId) => promptBranchCreate(repositoryId, commit.oid, short)) },
    { kind: "separator", id: "before-reset" },
    { kind: "submenu", id: "reset", label: t("history.resetBranch", { branch: currentBranch }), items: [
      resetItem("soft", "history.resetSoft", "keep all changes staged"),
      resetItem("mixed", "history.resetMixed", "keep changes unstaged"),
      resetItem("hard", "history.resetHard", "discard all changes"),
    ] },
    { kind: "item", id: "revert", label: t("contextMenu.revertCommit"), enabled: true,
      action: merge ? { kind: "mainline", type: "revert" } : preview("revert", `Revert commit ${short}`, { oids: commit.oid }) },
    { kind: "item", id: "edit-message", label: t("history.editMessage"), enabled: isHead,
      action: dialog("edit-message", (repositoryId) => navigationStore.getState().setEditCommitMessageFor({ repositoryId, oid: commit.oid,
        message: commit.body ? `${commit.subject}\n\n${commit.body}` : commit.subject })) },
    { kind: "separator", id: "before-rebase" },
    { kind: "item", id: "drop", label: t("contextMenu.dropCommit"), danger: true, enabled: rewrite.canDrop && hasParent,
      action: rebase(commit.parents[0] ?? "", { oid: commit.oid, action: "drop" }) },
    { kind: "item", id: "move-up", label: t("history.moveUp"), enabled: rewrite.canMoveUp && hasParent,
      action: rebase(commit.parents[0] ?? "", undefined, { oid: commit.oid, direction: "up" }) },
    { kind: "item", id: "move-down", label: t("history.moveDown"), enabled: rewrite.moveDownBase !== undefined,
      action: rebase(rewrite.moveDownBase ?? "", undefined, { oid: commit.oid, direction: "down" }) },
    { kind: "item", id: "rebase", label: t("history.rebaseFromHere"), enabled: rewrite.canInteractive,
      action: rebase(commit.oid) },
    { kind: "separator", id: "before-tags" },
    { kind: "item", id: "tag", label: t("contextMenu.createTag"), enabled: true,
      action: dialog("tag", (repositoryId) => promptTagCreate(repositoryId, commit.oid, short, false)) },
    { kind: "item", id: "annotated-tag", label: t("contextMenu.createAnnotatedTag"), enabled: true,
      action: dialog("tag", (repositoryId) => promptTagCreate(repositoryId, commit.oid, short, true)) },
    { kind: "separator", id: "before-pick" },
    { kind: "item", id: "cherry-pick", label: t("history.cherryPick"), enabled: true,
      action: merge ? { kind: "mainline", type: "cherry-pick" } : preview("cherry-pick", `Cherry-pick commit ${short}`, { oids: commit.oid }) },
    ...(context.compareOffered ? [{ kind: "item", id: "compare", label: t("history.compare"), enabled: true, action: { kind: "compare" } } as const] : []),
    { kind: "item", id: "copy-hash", label: t("contextMenu.copyHash"), enabled: true, action: { kind: "copy", text: commit.oid } },
    { kind: "item", id: "copy-subject", label: t("contextMenu.copySubject"), enabled: true, action: { kind: "copy", text: commit.subject } },
  ];
  return entries;
}

// The stash row's menu: apply, pop and drop, each through the preview.
export function stashMenu(stash: { index: number; message: string; oid: string }, t: Translate): MenuEntry[] {
  const parameters = { index: String(stash.index), stashOid: stash.oid };
  return [
    { kind: "item", id: "apply", label: t("contextMenu.applyStash"), enabled: true,
      action: preview("stash-apply", `Apply stash ${stash.index}: ${stash.message}`, parameters) },
    { kind: "item", id: "pop", label: t("contextMenu.popStash"), enabled: true,
      action: preview("stash-apply", `Pop stash ${stash.index}: ${stash.message}`, { ...parameters, pop: "true" }) },
    { kind: "separator", id: "before-drop" },
    { kind: "item", id: "drop", label: t("contextMenu.dropStash"), enabled: true, danger: true,
      action: preview("stash-drop", `Drop stash ${stash.index}: ${stash.message}`, parameters) },
  ];
}

// Whether this version can carry out an action: every kind is served now.
export const actionReady = (_action: MenuAction) => true;

// Reverting or cherry-picking a merge needs the parent Git keeps as the main line: the prompt's
// texts and its one choice, a 1-based parent number as text, parent 1 first.
export function mainlinePrompt(commit: CommitNode, type: "revert" | "cherry-pick", t: Translate) {
  const field: ChoiceField = { kind: "choice", id: "mainline", label: t("mergeMainline.parent"), initial: "1",
    options: commit.parents.map((oid, i) => ({ value: String(i + 1),
      label: t("mergeMainline.parentOption", { number: String(i + 1), oid: oid.slice(0, 12) }) })) };
  return {
    message: t(type === "revert" ? "mergeMainline.revertMessage" : "mergeMainline.cherryPickMessage", { subject: commit.subject }),
    detail: t("mergeMainline.detail"),
    confirmLabel: t("mergeMainline.continue"),
    fields: [field],
  };
}

// The preview the prompt hands on once a parent is chosen.
export function mainlinePreview(commit: CommitNode, type: "revert" | "cherry-pick", mainline: string, t: Translate) {
  const intent = t(type === "revert" ? "mergeMainline.revertIntent" : "mergeMainline.cherryPickIntent",
    { subject: commit.subject, parent: mainline });
  return preview(type, intent, { oids: commit.oid, mainline });
}
