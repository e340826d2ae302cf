// A pull request's state as its icon, coloured by its tone, with the state said for screen readers.
import { GitMerge, GitPullRequest, GitPullRequestClosed, GitPullRequestDraft } from "lucide-react";
import type { PullRequest } from "../../bridge/records";
import { useText } from "../../shell/TextLookup";
import { shownState, stateLabelKey } from "./pullRequests";

const ICONS = { open: GitPullRequest, draft: GitPullRequestDraft, merged: GitMerge, closed: GitPullRequestClosed, other: GitPullRequest };

export function PrStateIcon({ pr }: { pr: Pick<PullRequest, "state" | "isDraft"> }) {
  const t = useText();
  const state = shownState(pr);
  const Icon = ICONS[state];
  return (
    <span className={`vnt-pr-state vnt-pr-state-${state}`}>
      <Icon aria-hidden="true" className="vnt-icon-sm" />
      <span className="vnt-visually-hidden">{t(stateLabelKey(pr))}</span>
    </span>
  );
}
