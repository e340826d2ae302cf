// The toolbar's rules without the page: which buttons are enabled and why not, the requests of
// pull and push, and the request ids of direct runs, kept until their run is answered.
import type { RepositoryStatus } from "../../bridge/records";
import { freshRequestId, type IdSource } from "../../stores/ids";
import { currentBranch, remoteChoice, type Parameters, type PullMode } from "../../stores/remoteChoice";
import type { Translate } from "../../text";
import { changedPathCount } from "../../stores/data/status";

export type BusyAction = "fetch" | "pull" | "push" | "undo";

export interface ToolbarInput {
  remotes: readonly string[];
  status: RepositoryStatus | undefined;
  safeMode: boolean;
  // The health report is unread or failed: what Safe Mode disables stays disabled.
  safeModeUnknown?: boolean;
  busy: BusyAction | null;
}

export interface Control { enabled: boolean; reasonKey?: string }

export const SAFE_MODE_TEXT =
  "Disabled in Safe Mode: this repository is opened read-only. Repair it from Doctor to mutate state.";

const changeCount = (status: RepositoryStatus | undefined) => changedPathCount(status);

export function toolbarState({ remotes, status, safeMode: on, safeModeUnknown = false, busy }: ToolbarInput) {
  const safeMode = on || safeModeUnknown;
  const safeKey = on ? "safe-mode" : "safe-mode-unknown";
  const branch = currentBranch(status?.head);
  const choice = remoteChoice({ remotes, branch, upstreamRef: status?.upstream?.ref });
  const hasUpstream = !!status?.upstream;
  const pushParameters = choice.pushParameters({ setUpstream: !hasUpstream });
  const blocked = safeMode || busy !== null;
  // The reason a control shows: Safe Mode first, then what is missing.
  const control = (present: boolean, missingKey: string): Control => {
    if (safeMode) return { enabled: false, reasonKey: safeKey };
    if (!present) return { enabled: false, reasonKey: missingKey };
    return { enabled: busy === null };
  };
  const changes = changeCount(status);
  const stashes = status?.stashes ?? [];
  return {
    branch,
    choice,
    changes,
    undo: { enabled: busy === null } as Control,
    fetch: control(!!choice.fetchParameters, "toolbar.fetchNoRemote"),
    pull: control(!!choice.pullParameters("merge"), "toolbar.pullNoUpstream"),
    push: control(!!pushParameters, "toolbar.pushNoDestination"),
    branchButton: safeMode ? { enabled: false, reasonKey: safeKey } : { enabled: true } as Control,
    stash: control(changes > 0, "toolbar.stashEmpty"),
    pop: control(stashes.length > 0, "toolbar.popEmpty"),
    blocked,
  };
}

export interface DirectRequest { type: string; intent: string; parameters: Parameters }

export function pullRequest(branch: string | null, parameters: Parameters, mode: PullMode): DirectRequest {
  return { type: "pull", intent: `Pull ${branch ?? "HEAD"} (${mode})`, parameters };
}

export function pushRequest(branch: string, remote: string, parameters: Parameters, options: { setUpstream: boolean; forceWithLease: boolean }): DirectRequest {
  if (options.forceWithLease) return { type: "force-push", intent: `Force-push ${branch} to ${remote} with lease`, parameters };
  return { type: "push", intent: options.setUpstream ? `Push ${branch} to ${remote} and set upstream` : `Push ${branch} to ${remote}`, parameters };
}

// The key of a direct run: repository, type, intent and the parameters sorted by name.
export function directRunKey(repositoryId: string, request: DirectRequest): string {
  const sorted = Object.keys(request.parameters).sort().map((name) => [name, request.parameters[name]]);
  return JSON.stringify([repositoryId, request.type, request.intent, sorted]);
}

// One request id per key until that run is answered; a run that got no answer keeps it, so the
// retry carries the same id and the back end can tell it is the same request.
export function createRequestIds(ids?: IdSource) {
  const remembered = new Map<string, string>();
  return {
    take(key: string): string {
      const known = remembered.get(key);
      if (known) return known;
      const id = freshRequestId("direct", ids);
      remembered.set(key, id);
      return id;
    },
    answered(key: string) { remembered.delete(key); },
    peek: (key: string) => remembered.get(key),
  };
}

export type DirectOutcome =
  | { kind: "done"; toast: string; resetBackoff: boolean }
  | { kind: "remote-check"; toast: string; message: string }
  | { kind: "failed"; toast: string }
  | { kind: "preview" };

// What an answered run shows: success, a remote whose access check is in trouble, or the
// operation's own error. `check` is the remote's last access check after the catalogue reload.
export function answeredOutcome(t: Translate, status: string, intent: string, remoteNamed: boolean,
  redactedError: string | null | undefined, check: { status: string; message?: string } | null | undefined): DirectOutcome {
  if (status === "succeeded") return { kind: "done", toast: t("repoContext.toolbar.done", { intent }), resetBackoff: remoteNamed };
  const incomplete = t("repoContext.toolbar.didNotComplete", { intent });
  if (check && check.status !== "ok" && check.status !== "failed") {
    return { kind: "remote-check", toast: check.message || incomplete, message: check.message ?? "" };
  }
  return { kind: "failed", toast: redactedError || incomplete };
}

// A run without an answer: the confirmed path for a type that needs it, else the failure's text.
export function unansweredOutcome(code: string | undefined, display: string): DirectOutcome {
  return code === "VNT-OPERATION-0011" ? { kind: "preview" } : { kind: "failed", toast: display };
}
