// The start screen: the header with the four ways to bring a repository in, then either the
// empty state or the attention feed, the repository cards and the recent operations beside the
// workspace sidebar.
import { useEffect, useMemo, useState } from "react";
import { isAvailable } from "../../kit/availability";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { createGate } from "../../stores/gate";
import { Button } from "../../kit/elements/Button";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { AttentionFeed } from "./AttentionFeed";
import { HomeEmpty } from "./HomeEmpty";
import { homeHealthRead, listedRepositories, staleStatusIds, type WorkspaceFilter } from "./homeModel";
import { createPreload, type PreloadRead } from "./preload";
import { RecentOperations } from "./RecentOperations";
import { RepositoryCard } from "./RepositoryCard";
import { WorkspaceSidebar } from "./WorkspaceSidebar";

const PRELOAD_CONCURRENCY = 4;

export function HomeMode() {
  const t = useText();
  const client = useCoreClient();
  const repositories = useAppData((s) => s.repositories);
  const [filter, setFilter] = useState<WorkspaceFilter>("all");
  const [givenUp, setGivenUp] = useState<ReadonlySet<string>>(new Set());

  const preload = useMemo(() => {
    // Until the health family is served, only the status is read.
    const reads: PreloadRead[] = isAvailable("health") ? ["status", "health"] : ["status"];
    // A few Git runs at a time: a large catalogue must not queue the launch behind its reads.
    const gate = createGate(PRELOAD_CONCURRENCY);
    return createPreload({
      reads,
      // A status a change made stale is no answer: the card and the attention feed would show
      // it until some other read, and then reflow under the pointer. Nor is a health report
      // read before a change.
      has: (read, id) => {
        const s = appDataStore.getState();
        return read === "status" ? !!s.statusByRepo[id] && !s.statusReadByRepo[id]?.stale
          : homeHealthRead(!!s.healthLoadedByRepo[id], s.healthReadByRepo[id]) === "held";
      },
      load: (read, id) => gate.run(() => {
        const s = appDataStore.getState();
        if (read === "status") return s.loadStatus(client, id);
        return homeHealthRead(!!s.healthLoadedByRepo[id], s.healthReadByRepo[id]) === "current"
          ? s.loadHealth(client, id) : s.loadCachedHealth(client, id);
      }),
      later: (ms, task) => { const timer = setTimeout(task, ms); return () => clearTimeout(timer); },
      onGiveUp: (read, id) => { if (read === "status") setGivenUp((s) => new Set(s).add(id)); },
    });
  }, [client]);
  useEffect(() => () => preload.stop(), [preload]);
  useEffect(() => {
    setGivenUp(new Set());
    preload.catalogueChanged(repositories);
  }, [preload, repositories]);
  const staleStatuses = useAppData((s) => staleStatusIds(s.statusReadByRepo));
  const staleHealth = useAppData((s) => staleStatusIds(s.healthReadByRepo));
  useEffect(() => { if (staleStatuses || staleHealth) preload.storedChanged(); }, [preload, staleStatuses, staleHealth]);

  const workspaces = useAppData((s) => s.workspaces);
  const listed = listedRepositories(repositories, filter, workspaces);
  const nav = navigationStore.getState();
  return (
    <div className="vnt-home">
      <header className="vnt-home-header">
        <div>
          <h1 className="vnt-home-title">{t("home.greeting")}</h1>
          <p className="vnt-home-subtitle">{t("home.subtitle")}</p>
        </div>
        <div className="vnt-home-actions">
          <Button onClick={() => nav.setAddRepoTab("open")}>{t("home.openAction")}</Button>
          <Button onClick={() => nav.setCloneOpen(true)}>{t("home.cloneAction")}</Button>
          <Button onClick={() => nav.setAddRepoTab("create")}>{t("home.createAction")}</Button>
          <Button onClick={() => nav.setAddRepoTab("discover")}>{t("home.discoverAction")}</Button>
        </div>
      </header>
      {repositories.length === 0 ? <HomeEmpty /> : (
        <div className="vnt-home-columns">
          <div className="vnt-home-main">
            <AttentionFeed />
            <section className="vnt-home-section" aria-labelledby="vnt-home-repositories">
              <h2 id="vnt-home-repositories" className="vnt-home-section-title">
                {t("home.repositories")} <span className="vnt-home-count">{listed.length}</span>
              </h2>
              {listed.length === 0 ? <p className="vnt-home-muted">{t("home.emptyWorkspace")}</p> : (
                <ul className="vnt-home-cards">
                  {listed.map((repository) => (
                    <li key={repository.id}><RepositoryCard repository={repository} statusGivenUp={givenUp.has(repository.id)} /></li>
                  ))}
                </ul>
              )}
            </section>
            <RecentOperations />
          </div>
          <WorkspaceSidebar filter={filter} onFilter={setFilter} />
        </div>
      )}
    </div>
  );
}
