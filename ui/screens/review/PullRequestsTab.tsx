// Review mode's "Pull requests" tab: the linked repository's pull requests by state, read from
// its provider whenever the tab shows for a repository, and with one chosen the split into the
// list and its detail. Every failure class of the read shows its own title and way out.
import { useEffect, useMemo, useRef, useState, type HTMLAttributes, type Ref } from "react";
import type { Policy, PullRequest } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { rememberFocus } from "../../kit/focus";
import { EmptyState } from "../../kit/elements/Callout";
import { VirtualList } from "../../kit/lists/VirtualList";
import { ResizablePanel, ResizablePanelGroup, ResizeHandle } from "../../kit/primitives/Resizable";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { prSelectionStore, useSelectedPr } from "./prSelection";
import { PullRequestDetail } from "./PullRequestDetail";
import { PullRequestRow } from "./PullRequestRow";
import { FILTERS, filterCounts, isFilter, listBody, readNotices, type PrFilter } from "./pullRequests";
import { ReviewSkeleton } from "./ReviewSkeleton";
import { useElementSize } from "../history/useElementSize";

const NONE: readonly PullRequest[] = [];
export const PR_ROW_HEIGHT = 60;
// The rows are tall and drawn at the scroll event itself: a few beyond each edge are enough,
// and a filter switch draws that many fewer.
const PR_OVERSCAN = 4;

export function PullRequestsTab({ repositoryId }: { repositoryId: string }) {
  const client = useCoreClient();
  const read = useAppData((s) => s.providerReadByRepo[repositoryId]);
  const prs = useAppData((s) => s.prsByRepo[repositoryId] ?? NONE);
  const t = useText();
  const selectedNumber = useSelectedPr(repositoryId);
  const [filter, setFilter] = useState<PrFilter>("open");
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // A failure is kept as the read's state, which the list shows.
    appDataStore.getState().loadPullRequests(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId]);
  const selected = read?.status === "ready" ? prs.find((pr) => pr.number === selectedNumber) : undefined;
  const close = () => {
    const number = selectedNumber;
    prSelectionStore.getState().select(repositoryId, null);
    // The focus goes back to the row the detail was opened from.
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-pr-number="${number}"]`)?.focus());
  };
  // One group whether a detail shows or not, so that the list (its filter, its scroll) stays.
  return (
    <ResizablePanelGroup orientation="horizontal" className="vnt-pr-split">
      <ResizablePanel id="pr-list" minSize="26%" defaultSize={selected ? "38%" : "100%"}>
        <div className="vnt-pr-tab">
          <PullRequestList ref={list} repositoryId={repositoryId} prs={prs} selected={selected?.number ?? null} filter={filter} onFilter={setFilter} />
        </div>
      </ResizablePanel>
      {selected && <ResizeHandle aria-label={t("review.resizeSplit")} />}
      {selected && (
        <ResizablePanel id="pr-detail" minSize="40%" defaultSize="62%">
          <div className="vnt-pr-detail-pane">
            <PullRequestDetail key={`${repositoryId}\u0000${selected.id}`} repositoryId={repositoryId} pr={selected} onClose={close} />
          </div>
        </ResizablePanel>
      )}
    </ResizablePanelGroup>
  );
}

const PullRequestList = ({ ref, repositoryId, prs, selected, filter, onFilter }: {
  ref: Ref<HTMLDivElement>; repositoryId: string; prs: readonly PullRequest[]; selected: number | null; filter: PrFilter; onFilter(filter: PrFilter): void;
}) => {
  const t = useText();
  const read = useAppData((s) => s.providerReadByRepo[repositoryId]);
  const [box, size] = useElementSize<HTMLDivElement>();
  const counts = useMemo(() => filterCounts(prs), [prs]);
  const notices = readNotices(read, t);
  const body = useMemo(() => listBody(read, prs, filter, t), [read, prs, filter, t]);
  const choose = (pr: PullRequest) => prSelectionStore.getState().select(repositoryId, pr.number);
  const policies = usePolicies();
  return (
    <div ref={ref} className="vnt-pr-list">
      <ToggleGroup value={filter} label={t("review.pullRequests")} className="vnt-pr-filters"
        onValueChange={(next) => { if (isFilter(next)) onFilter(next); }}>
        {FILTERS.map((f) => (
          <ToggleItem key={f.filter} value={f.filter} aria-label={`${t(f.labelKey)} ${counts[f.filter]}`}>
            {t(f.labelKey)} <span className="vnt-count-pill">{counts[f.filter]}</span>
          </ToggleItem>
        ))}
      </ToggleGroup>
      {notices.map((notice) => <p key={notice} className="vnt-review-partial" role="note">{notice}</p>)}
      {body.kind === "loading" && <ReviewSkeleton bars={3} />}
      {body.kind === "message" && (
        <EmptyState title={t(body.titleKey)} body={body.body} className="vnt-pr-message" actions={body.action && <MessageAction action={body.action} repositoryId={repositoryId} />} />
      )}
      {body.kind === "empty" && <EmptyState title={t("review.noPrs")} body={t("review.noPrsBody")} className="vnt-pr-message" />}
      {body.kind === "rows" && <div ref={box} className="vnt-pr-rows-box">
        <VirtualList count={body.prs.length} rowHeight={PR_ROW_HEIGHT} maxHeight={Math.max(size.height, PR_ROW_HEIGHT)} ariaLabel={t("review.prList")}
          className="vnt-pr-rows" overscan={PR_OVERSCAN} onActivate={(index) => choose(body.prs[index])}
          getRowProps={(index) => ({ tabIndex: -1, "data-pr-number": body.prs[index].number, onClick: () => choose(body.prs[index]),
            "aria-selected": body.prs[index].number === selected, ...ROW_FOCUS }) as HTMLAttributes<HTMLDivElement>}
          itemRole="option" role="listbox"
          renderRow={(index) => <PullRequestRow pr={body.prs[index]} selected={body.prs[index].number === selected} policies={policies} />} />
      </div>}
    </div>
  );
};

const ROW_FOCUS = { "data-row-focus": "" };

// The policies the rows judge readiness by, as the detail reads them; none until read, and none
// when the read failed (a row then does not call a review ready).
function usePolicies(): readonly Policy[] | null {
  const client = useCoreClient();
  const [policies, setPolicies] = useState<readonly Policy[] | null>(null);
  useEffect(() => {
    let live = true;
    client.listPolicies().then((list) => { if (live) setPolicies(list); }, () => { if (live) setPolicies(null); });
    return () => { live = false; };
  }, [client]);
  return policies;
}

function MessageAction({ action, repositoryId }: { action: "link" | "settings"; repositoryId: string }) {
  const t = useText();
  const nav = navigationStore.getState();
  if (action === "link") {
    return <Button variant="primary" onClick={(event) => { rememberFocus(event.currentTarget); nav.openRepositorySettings(repositoryId, "remotes"); }}>
      {t("review.linkProviderRepository")}</Button>;
  }
  return <Button variant="primary" onClick={() => nav.openSettings("providers")}>{t("review.openProviderSettings")}</Button>;
}
