// Review mode: what a user checks before sharing work. A header with the catalogued
// repositories, then the compare, commit series, local changes and pull requests tabs.
import { useEffect, useId, useState, type ReactNode } from "react";
import { errorText } from "../../bridge/errors";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { cx } from "../../kit/primitives/classes";
import { TabsContent, TabsList, TabsRoot, TabsTrigger } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { CommitSeriesTab } from "./CommitSeriesTab";
import { CompareTab } from "./CompareTab";
import { LocalChangesTab } from "./LocalChangesTab";
import { PullRequestsTab } from "./PullRequestsTab";
import { REVIEW_TABS, settleTab, shownTab, tabAvailable, type ReviewTab } from "./reviewModel";

export function ReviewMode() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const repositories = useAppData((s) => s.repositories);
  const stored = useNavigation((s) => s.reviewTab);
  const tab = shownTab(stored);
  const id = repository?.id ?? "";
  const [statusFailure, setStatusFailure] = useState<{ repository: string; text: string } | null>(null);
  const reasonId = useId();

  // A stored tab this screen cannot show is written back as the one it shows.
  useEffect(() => { settleTab(navigationStore); }, [stored]);

  useEffect(() => {
    if (!id) return;
    const data = appDataStore.getState();
    setStatusFailure(null);
    if (!data.statusByRepo[id]) {
      data.reconcileStatus(client, id).catch((error: unknown) => setStatusFailure({ repository: id, text: errorText(error) }));
    }
    // A failed load shows through the snapshot's state.
    if (!data.commitsByRepo[id]) data.loadCommits(client, id).catch(() => undefined);
  }, [client, id]);

  if (!repository) return null;
  const failure = statusFailure?.repository === id ? statusFailure.text : null;
  const notAvailable = t(NOT_AVAILABLE_KEY);
  const choose = (next: string) => {
    const known = REVIEW_TABS.find((entry) => entry.tab === next)?.tab;
    if (known && tabAvailable(known)) navigationStore.getState().setReviewTab(known);
  };
  return (
    <div className="vnt-review" data-repository={id}>
      <header className="vnt-review-header">
        <h1 className="vnt-review-title">{t("review.title")}</h1>
        <div className="vnt-review-repositories" role="group" aria-label={t("home.repositories")}>
          {repositories.map((r) => (
            <button key={r.id} type="button" aria-pressed={r.id === id}
              className={cx("vnt-review-repository", r.id === id && "vnt-review-repository-active")}
              onClick={() => navigationStore.getState().setActiveRepo(r.id)}>{r.displayName}</button>
          ))}
        </div>
      </header>
      <TabsRoot className="vnt-review-tabs" value={tab} onValueChange={choose}>
        <TabsList aria-label={t("review.tabs")}>
          {REVIEW_TABS.map((entry) => {
            const label = t(entry.labelKey);
            if (tabAvailable(entry.tab)) return <TabsTrigger key={entry.tab} value={entry.tab}>{label}</TabsTrigger>;
            // Kept reachable by the arrow keys so that its reason can be read.
            return (
              <Tooltip key={entry.tab} content={notAvailable}>
                <TabsTrigger value={entry.tab} aria-disabled="true" aria-describedby={reasonId} className="vnt-tabs-trigger-blocked">{label}</TabsTrigger>
              </Tooltip>
            );
          })}
        </TabsList>
        <span id={reasonId} className="vnt-visually-hidden">{notAvailable}</span>
        <TabPanel tab="compare" shown={tab}><CompareTab key={id} repositoryId={id} /></TabPanel>
        <TabPanel tab="commit-series" shown={tab}><CommitSeriesTab repositoryId={id} statusFailure={failure} /></TabPanel>
        <TabPanel tab="local-changes" shown={tab}><LocalChangesTab repositoryId={id} statusFailure={failure} /></TabPanel>
        <TabPanel tab="pull-requests" shown={tab}><PullRequestsTab repositoryId={id} /></TabPanel>
      </TabsRoot>
    </div>
  );
}

// Only the shown tab is mounted: the compare tab's choices live while it shows.
function TabPanel({ tab, shown, children }: { tab: ReviewTab; shown: ReviewTab; children: ReactNode }) {
  return <TabsContent value={tab} className="vnt-review-panel">{tab === shown ? children : null}</TabsContent>;
}
