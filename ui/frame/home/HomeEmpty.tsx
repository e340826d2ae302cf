// The home screen of an empty catalogue: the four ways to add a repository.
import { FolderOpen, FolderPlus, FolderSearch, GitBranch } from "lucide-react";
import { navigationStore } from "../../stores";
import { useText } from "../../kit/TextLookup";
import { StartCard } from "./StartCard";

export function HomeEmpty() {
  const t = useText();
  const nav = navigationStore.getState();
  return (
    <section className="vnt-home-empty" aria-labelledby="vnt-home-empty-title">
      <span className="vnt-mode-mark" role="img" aria-label="Vantorel">
        <img className="brand-mark-light" src="/brand/vantorel-mark-light.png" alt="" width={56} height={66} />
        <img className="brand-mark-dark" src="/brand/vantorel-mark-dark.png" alt="" width={56} height={66} />
      </span>
      <h2 id="vnt-home-empty-title" className="vnt-home-empty-title">{t("home.emptyTitle")}</h2>
      <p className="vnt-home-muted">{t("home.emptyBody")}</p>
      <div className="vnt-home-start-cards">
        <StartCard icon={<FolderOpen className="vnt-icon-md" />} title={t("intake.openRepository")} body={t("home.emptyOpenBody")}
          onChoose={() => nav.setAddRepoTab("open")} />
        <StartCard icon={<GitBranch className="vnt-icon-md" />} title={t("clone.title")} body={t("home.emptyCloneBody")}
          onChoose={() => nav.setCloneOpen(true)} />
        <StartCard icon={<FolderPlus className="vnt-icon-md" />} title={t("intake.createRepository")} body={t("home.emptyCreateBody")}
          onChoose={() => nav.setAddRepoTab("create")} />
        <StartCard icon={<FolderSearch className="vnt-icon-md" />} title={t("intake.discoverRepositories")} body={t("home.emptyDiscoverBody")}
          onChoose={() => nav.setAddRepoTab("discover")} />
      </div>
      <p className="vnt-home-note">{t("home.emptyLocalFirst")}</p>
    </section>
  );
}
