// The overview: the branch, remotes and clone tiles, and what the repository resolves to for
// its author, primary remote, authentication and signing, each with the way to change it.
import type { Repository } from "../../bridge/records";
import type { Translate } from "../../text";
import { useText } from "../../kit/TextLookup";
import { navigationStore, useAppData } from "../../stores";
import {
  authorText, hasOverride, identityKnown, incompleteAuthor, primaryRemote, verifiedRemotes, withoutPrefix, type IdentityRead, type Section,
} from "./repositorySettings";
import { ConfigRow, Tile } from "./Tiles";
import { useProviderLinks, type LinksRead } from "./useProviderLinks";

// The primary remote's note: its linked project, or why that is not known.
function linkNote(read: LinksRead, remote: string, t: Translate): string {
  if (read.state === "reading") return t("repoSettings.readingProviderLinks");
  if (read.state === "failed") return t("repoSettings.providerLinksUnavailable");
  const link = read.links.find((l) => l.remoteName === remote);
  return link ? t("repoSettings.rowRemoteLinked", { project: `${link.namespace}/${link.name}` }) : t("repoSettings.rowRemoteUnlinked");
}

export function OverviewSection({ repository, identity, onOpen }: { repository: Repository; identity: IdentityRead; onOpen(section: Section): void }) {
  const t = useText();
  const status = useAppData((s) => s.statusByRepo[repository.id]);
  const { read: links } = useProviderLinks(repository.id);
  const known = identityKnown(identity);
  const remotes = repository.remotes;
  const primary = primaryRemote(remotes);
  const branch = status?.head.kind === "branch" && status.head.ref ? withoutPrefix(status.head.ref, "refs/heads/") : null;
  const upstream = status?.upstream?.ref ? withoutPrefix(status.upstream.ref, "refs/remotes/") : null;
  const author = authorText(known?.effective);
  const auth = verifiedRemotes(remotes);
  const formats = [repository.objectFormat, repository.refFormat].filter(Boolean).join(" · ");
  const openSigning = () => {
    const nav = navigationStore.getState();
    nav.closeRepositorySettings();
    nav.openSettings("signing");
  };
  return (
    <>
      <div className="vnt-repo-settings-tiles">
        <Tile label={t("repoSettings.statBranch")} value={branch ?? t("repoSettings.statNoBranch")}
          hint={upstream ? t("repoSettings.statTracking", { upstream }) : t("repoSettings.statNoUpstream")} />
        <Tile label={t("repoSettings.remotes")} value={t("repoSettings.statRemoteCount", { count: remotes.length })}
          hint={remotes.length > 0 ? remotes.map((r) => `${r.name} (${(r.protocol ?? "").toUpperCase()})`).join(" · ") : t("repoSettings.statNoRemotes")} />
        <Tile label={t("repoSettings.statCloneType")} value={t(`repoSettings.types.${repository.type}`)} hint={formats || undefined} />
      </div>
      <h3 className="vnt-settings-section-title">{t("repoSettings.effectiveConfiguration")}</h3>
      <ul className="vnt-repo-settings-rows">
        <ConfigRow label={t("repoSettings.rowAuthor")}
          value={identity.state === "failed" ? t("repoSettings.identityUnread") : identity.state === "reading" ? t("common.loading")
            : author ?? t("repoSettings.notConfigured")}
          warning={!!known && incompleteAuthor(known)}
          note={known && hasOverride(known) ? t("repoSettings.rowAuthorOverridden") : t("repoSettings.rowAuthorInherited")}
          source={known ? t(hasOverride(known) ? "repoSettings.sourceRepository" : "repoSettings.sourceGlobal") : undefined}
          action={t("repoSettings.actionOverride")} onAction={() => onOpen("identity")} />
        {primary && (
          <ConfigRow label={t("repoSettings.primaryRemote")} value={<span className="vnt-mono">{primary.urlRedacted}</span>}
            note={linkNote(links, primary.name, t)} source={t("repoSettings.sourceRepository")}
            action={t("repoSettings.actionManage")} onAction={() => onOpen("remotes")} />
        )}
        <ConfigRow label={t("repoSettings.authentication")}
          value={auth.total === 0 ? t("repoSettings.statNoRemotes") : t("repoSettings.rowAuthSummary", auth)}
          warning={auth.verified < auth.total} note={t("repoSettings.rowAuthNote")}
          action={t("repoSettings.actionReview")} onAction={() => onOpen("authentication")} />
        <ConfigRow label={t("repoSettings.rowSigning")} value={t("repoSettings.rowSigningUnknownHere")} note={t("repoSettings.rowSigningNote")}
          source={t("repoSettings.sourceGlobal")} action={t("repoSettings.actionConfigure")} onAction={openSigning} />
      </ul>
    </>
  );
}
