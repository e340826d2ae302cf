// A pull request's state as its icon, coloured by its tone, with the state said for screen
// readers. The icons are plain elements made once: the list draws one per row as it scrolls.
import type { PullRequest } from "../../bridge/records";
import { plainIcon } from "../../kit/elements/plainIcon";
import { useText } from "../../kit/TextLookup";
import { shownState, stateLabelKey } from "./pullRequests";

const RINGS = "M9 6a3 3 0 1 1-6 0 3 3 0 0 1 6 0M21 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0";
const OPEN = plainIcon(`${RINGS}M13 6h3a2 2 0 0 1 2 2v7M6 9v12`);
const ICONS = {
  open: OPEN,
  draft: plainIcon(`${RINGS}M18 6V5M18 11v-1M6 9v12`),
  merged: plainIcon(`${RINGS}M6 21V9a9 9 0 0 0 9 9`),
  closed: plainIcon(`${RINGS}M6 9v12M21 3l-6 6M21 9l-6-6M18 11.5V15`),
  other: OPEN,
};

export function PrStateIcon({ pr }: { pr: Pick<PullRequest, "state" | "isDraft"> }) {
  const t = useText();
  const state = shownState(pr);
  return (
    <span className={`vnt-pr-state vnt-pr-state-${state}`}>
      {ICONS[state]}
      <span className="vnt-visually-hidden">{t(stateLabelKey(pr))}</span>
    </span>
  );
}
