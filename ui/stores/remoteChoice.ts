// Which remote fetch, pull and push use, from the repository's remotes, its current branch and
// the branch's upstream.

export interface RemoteChoiceInput {
  remotes: readonly string[];
  branch?: string | null;
  upstreamRef?: string | null;
}

export type PullMode = "merge" | "rebase" | "ff-only";
export type Parameters = Record<string, string>;

export interface RemoteChoice {
  upstreamRemote: string | null;
  defaultRemote: string | null;
  fetchParameters: Parameters | null;
  pullParameters(mode: PullMode): Parameters | null;
  pushParameters(options?: { setUpstream?: boolean; forceWithLease?: boolean }): Parameters | null;
  pushTagsParameters: Parameters | null;
}

const REMOTE_REFS = "refs/remotes/";

export function remoteChoice({ remotes, branch, upstreamRef }: RemoteChoiceInput): RemoteChoice {
  const upstreamRemote = upstreamRef?.startsWith(REMOTE_REFS)
    ? upstreamRef.slice(REMOTE_REFS.length).split("/")[0] || null
    : null;
  let defaultRemote: string | null = null;
  if (upstreamRemote && remotes.includes(upstreamRemote)) defaultRemote = upstreamRemote;
  else if (remotes.includes("origin")) defaultRemote = "origin";
  else if (remotes.length === 1) defaultRemote = remotes[0];
  const currentBranch = branch || null;
  return {
    upstreamRemote,
    defaultRemote,
    fetchParameters: defaultRemote ? { remote: defaultRemote } : null,
    pullParameters: (mode) => (currentBranch && upstreamRemote ? { mode, remote: upstreamRemote } : null),
    pushParameters: ({ setUpstream = false, forceWithLease = false } = {}) => {
      if (!currentBranch || !defaultRemote) return null;
      const parameters: Parameters = { remote: defaultRemote, ref: currentBranch };
      if (setUpstream) parameters.setUpstream = "true";
      if (forceWithLease) parameters.forceWithLease = "true";
      return parameters;
    },
    pushTagsParameters: defaultRemote ? { remote: defaultRemote, pushTags: "true" } : null,
  };
}

// The short branch name of a status head, or null when detached.
export function currentBranch(head: { kind: string; ref?: string | null } | undefined): string | null {
  if (!head || head.kind !== "branch" || !head.ref) return null;
  return head.ref.startsWith("refs/heads/") ? head.ref.slice("refs/heads/".length) : head.ref;
}
