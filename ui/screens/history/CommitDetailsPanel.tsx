// The details of the selected commit at the right of the history: header, message with the copy
// menu (including the whole commit as a patch), people, signature, parents and children,
// references, changed files, the AI report card and, in expert mode, raw refs and graph layout.
import { Bot, Check, Copy, Sparkles, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { ChangedFile, CommitDetail, Person } from "../../bridge/records";
import { useNavigation } from "../../stores";
import { isAvailable, NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { EmptyState } from "../../kit/elements/Callout";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { showToast } from "../../kit/elements/toastStore";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "../../kit/primitives/Menu";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatDateTime, formatRelativeTime } from "../../text";
import { AiReportCard } from "./AiReportCard";
import { ChangedFiles, type InspectorPane } from "./ChangedFiles";
import { createPatchCopier, type PatchCopyOutcome } from "./commitPatch";
import { signatureLook } from "./detailsView";
import { INITIAL_OVERLAYS } from "./rowModel";
import { RefBadges } from "./RefBadges";

const CHECK_MS = 1200;
const short = (oid: string) => oid.slice(0, 7);

type Read = { key: string; state: "loading" } | { key: string; state: "ready"; detail: CommitDetail } | { key: string; state: "failed" };

async function writeText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function PersonLine({ person, verbKey, time }: { person: Person; verbKey: string; time: string }) {
  const t = useText();
  return (
    <div className="vnt-details-person">
      <Avatar name={person.name} colour={person.avatarColor} />
      <div>
        <div className="vnt-details-person-name">{person.name}</div>
        <div className="vnt-muted" title={formatRelativeTime(time, t)}>{t(verbKey, { date: formatDateTime(time) })}</div>
        <div className="vnt-muted vnt-details-email">{person.email}</div>
      </div>
    </div>
  );
}

export interface CommitDetailsPanelProps {
  repositoryId: string;
  oid: string;
  selectedPath: string | null;
  onOpenFile(file: ChangedFile, pane: InspectorPane): void;
  onSelectCommit(oid: string): void;
  onClose(): void;
  width?: number;
  workingTree?: { count: number; view(): void };
}

export function CommitDetailsPanel({ repositoryId, oid, selectedPath, onOpenFile, onSelectCommit, onClose, width = 380, workingTree }: CommitDetailsPanelProps) {
  const t = useText();
  const client = useCoreClient();
  const expert = useNavigation((s) => s.expertMode);
  const key = `${repositoryId}\u0000${oid}`;
  const [read, setRead] = useState<Read>({ key, state: "loading" });
  const [aiShown, setAiShown] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const copyPatch = useMemo(() => createPatchCopier(typeof navigator === "undefined" ? undefined : navigator.clipboard,
    typeof ClipboardItem === "undefined" ? undefined : (parts) => new ClipboardItem(parts)), []);

  useEffect(() => {
    let current = true;
    setRead({ key, state: "loading" });
    client.getCommit(repositoryId, oid).then(
      (detail) => { if (current) setRead({ key, state: "ready", detail }); },
      () => { if (current) setRead({ key, state: "failed" }); });
    return () => { current = false; };
  }, [client, repositoryId, oid, key]);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const showCheck = () => {
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), CHECK_MS);
  };
  const copy = async (text: string, toastKey: string) => {
    if (!(await writeText(text))) return;
    showCheck();
    showToast(t(toastKey), { tone: "success" });
  };
  const patchDone = (outcome: PatchCopyOutcome) => {
    if (outcome.kind === "too-large") showToast(t("history.toastPatchTooLarge"), { tone: "danger" });
    else if (outcome.kind === "copied") {
      showCheck();
      showToast(t("history.toastCopiedPatch", { count: outcome.count }), { tone: "success" });
    } else if (outcome.kind === "failed") showToast(`${t("history.toastPatchFailed")}: ${errorText(outcome.reason)}`, { tone: "danger" });
  };

  const aiReason = isAvailable("aiCommitReport") ? undefined : t(NOT_AVAILABLE_KEY);
  const header = (
    <div className="vnt-details-header">
      <span className="vnt-details-title"><span className="vnt-muted">{t("history.commitPrefix")}</span> <span className="vnt-mono">{short(oid)}</span></span>
      <Button size="iconSm" variant="ghost" aria-label={t("history.copyFullHash")} tooltip={t("history.copyFullHash")}
        onClick={() => void copy(oid, "history.toastCopiedHash")}><Copy aria-hidden="true" className="vnt-icon-sm" /></Button>
      <span className="vnt-details-header-end">
        <Button size="iconSm" variant="ghost" aria-label={t("history.toggleAiExplanation")} aria-pressed={aiShown} disabledReason={aiReason}
          tooltip={t("history.toggleAiExplanation")} onClick={() => setAiShown((v) => !v)}><Sparkles aria-hidden="true" className="vnt-icon-sm" /></Button>
        <Button size="iconSm" variant="ghost" aria-label={t("history.closeCommitDetails")} tooltip={t("history.closeCommitDetails")}
          onClick={onClose}><X aria-hidden="true" className="vnt-icon-sm" /></Button>
      </span>
    </div>
  );

  let body;
  if (read.key !== key || read.state === "loading") {
    body = <div className="vnt-details-skeleton" role="status" aria-label={t("common.loading")}>
      {[0, 1, 2, 3].map((i) => <PlaceholderBlock key={i} className="vnt-details-skeleton-bar" />)}</div>;
  } else if (read.state === "failed") {
    body = <EmptyState title={t("history.commitNotLoaded")} />;
  } else {
    const d = read.detail;
    const signature = signatureLook(d.signature);
    const oids = (list: string[]) => (list.length === 0 ? <span className="vnt-muted">{t("common.none")}</span>
      : list.map((o) => <Button key={o} size="xs" variant="outline" className="vnt-mono" aria-label={t("history.selectCommit", { oid: short(o) })}
        onClick={() => onSelectCommit(o)}>{short(o)}</Button>));
    body = (
      <div className="vnt-details-body">
        {workingTree && workingTree.count > 0 && (
          <div className="vnt-details-banner">
            <span>{workingTree.count === 1 ? t("history.workingTreeBannerOne") : t("history.workingTreeBanner", { count: workingTree.count })}</span>
            <Button size="xs" onClick={workingTree.view}>{t("history.viewChanges")}</Button>
          </div>
        )}
        <section className="vnt-details-section">
          <div className="vnt-details-subject-row">
            <h2 className="vnt-details-subject">{d.subject}</h2>
            <MenuRoot>
              <MenuTrigger asChild>
                <Button size="iconSm" variant="ghost" aria-label={t("history.copyMenu")}>
                  {copied ? <Check aria-hidden="true" className="vnt-icon-sm" /> : <Copy aria-hidden="true" className="vnt-icon-sm" />}
                </Button>
              </MenuTrigger>
              <MenuContent>
                <MenuItem onSelect={() => void copy(d.shortOid || short(d.oid), "history.toastCopiedShortHash")}>{t("history.copyShortHash")}</MenuItem>
                <MenuItem onSelect={() => void copy(d.subject, "history.toastCopiedSubject")}>{t("history.copySubject")}</MenuItem>
                <MenuItem onSelect={() => {
                  // Started here, inside the gesture, so the clipboard accepts the patch built later.
                  void copyPatch(d.changedFiles, (file) => client.getCommitFileDiff(repositoryId, d.oid, file.path)).then(patchDone);
                }}>{t("history.copyPatch")}</MenuItem>
                {d.providerUrl && (
                  <MenuItem onSelect={() => void copy(d.providerUrl ?? "", "history.toastCopiedProviderLink")}>{t("history.copyProviderLink")}</MenuItem>
                )}
              </MenuContent>
            </MenuRoot>
          </div>
          {d.body && <pre className="vnt-details-message">{d.body}</pre>}
          <div className="vnt-mono vnt-muted vnt-details-oid">{d.oid}</div>
        </section>
        <section className="vnt-details-section">
          {d.author && d.authoredAt && <PersonLine person={d.author} verbKey="history.authored" time={d.authoredAt} />}
          {d.committer && d.committedAt && d.committer.email !== d.author?.email && (
            <PersonLine person={d.committer} verbKey="history.committed" time={d.committedAt} />
          )}
          {d.agentSessionId && (
            <div className="vnt-details-agent">
              <span className="vnt-details-label">{t("history.coAuthors")}</span>
              <span><Bot aria-hidden="true" className="vnt-icon-xs" /> vantorel-agent</span>
              <Badge tone="feature">{d.agentSessionId}</Badge>
              <span className="vnt-muted">{t("history.agentSession")}</span>
            </div>
          )}
          <Badge tone={signature.tone}>{t(signature.key)}</Badge>
        </section>
        <section className="vnt-details-section vnt-details-links">
          <span className="vnt-details-label">{t("history.parents")}</span><span className="vnt-details-oids">{oids(d.parents)}</span>
          <span className="vnt-details-label">{t("history.children")}</span><span className="vnt-details-oids">{oids(d.children)}</span>
        </section>
        {d.refs.length > 0 && (
          <section className="vnt-details-section" aria-label={t("history.references")}>
            <RefBadges refs={d.refs} lane={d.lane ?? 0} overlays={{ ...INITIAL_OVERLAYS, remote: true, tags: true }} currentBranch={null}
              isHead={false} limit={Number.POSITIVE_INFINITY} />
          </section>
        )}
        <ChangedFiles repositoryId={repositoryId} files={d.changedFiles} omitted={!!d.diffstatOmitted} selectedPath={selectedPath}
          onOpen={onOpenFile} />
        {aiShown && !aiReason && <AiReportCard repositoryId={repositoryId} oid={d.oid} />}
        {expert && (
          <section className="vnt-details-section vnt-details-expert">
            <h3 className="vnt-details-heading">{t("history.rawRefs")}</h3>
            {d.refs.length === 0 ? <p className="vnt-muted">{t("common.none")}</p>
              : <ul className="vnt-mono">{d.refs.map((r) => <li key={r.name}>{`${r.name} → ${short(r.oid ?? d.oid)}`}</li>)}</ul>}
            <h3 className="vnt-details-heading">{t("history.graphLayout")}</h3>
            <p className="vnt-mono">{t("history.lane", { n: d.lane ?? 0 })}</p>
            <ul className="vnt-mono">{(d.laneEdges ?? []).map((e, i) =>
              <li key={i}>{`${e.fromLane}:${e.fromRow} → ${e.toLane}:${e.toRow} (${e.kind})`}</li>)}</ul>
          </section>
        )}
      </div>
    );
  }
  return (
    <aside className="vnt-commit-details" style={{ width }} aria-label={t("history.commitDetails")}>
      {header}
      {body}
    </aside>
  );
}
