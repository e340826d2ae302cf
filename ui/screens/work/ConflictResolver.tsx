// The conflict resolver: while an operation is in progress, each conflicted file in turn, one side
// per block or one whole version, written with the state token it was read with; then continue,
// skip or abort through the preview.
import { useEffect, useMemo, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { RepositoryStatus } from "../../bridge/records";
import { appDataStore, navigationStore, type KeptTip } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { lastSegment } from "../../kit/lists/fileLocation";
import { cx } from "../../kit/primitives/classes";
import { TextArea } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import {
  activePath, conflictBlocks, decisionText, derivedResult, operationControls, operationName, sideLabels, wholeFileChoices, workingText, writeButton, writeDecision,
  type BlockChoice, type ConflictFile, type ConflictResolution, type ConflictResolutionRequest, type WholeFileChoice,
} from "./resolverModel";

type Load = { key: string; state: "loading" } | { key: string; state: "ready"; file: ConflictFile } | { key: string; state: "failed"; error: string };

export function ConflictResolver({ repositoryId, status, safeMode }: { repositoryId: string; status: RepositoryStatus; safeMode: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const inProgress = status.inProgress;
  const [chosen, setChosen] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const [load, setLoad] = useState<Load | null>(null);
  const [draft, setDraft] = useState("");
  const [choices, setChoices] = useState<Map<number, BlockChoice>>(new Map());
  const [askSide, setAskSide] = useState<{ block: number; side: BlockChoice } | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const [writeAnyway, setWriteAnyway] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [keptTip, setKeptTip] = useState<KeptTip | null>(null);
  const path = activePath(chosen, status);
  const key = path ? `${repositoryId}\u0000${path}\u0000${reload}` : null;

  useEffect(() => {
    let current = true;
    void appDataStore.getState().loadKeptTip(client, repositoryId).then((kept) => { if (current) setKeptTip(kept); });
    return () => { current = false; };
  }, [client, repositoryId, inProgress?.kind]);

  useEffect(() => {
    if (!key || !path) return;
    let current = true;
    setLoad({ key, state: "loading" });
    (client.getConflictFile(repositoryId, path) as Promise<ConflictFile>).then(
      (file) => {
        if (!current) return;
        setLoad({ key, state: "ready", file });
        setDraft(workingText(file) ?? "");
        setChoices(new Map());
        setAskSide(null);
        setPendingDelete(null);
        setWriteAnyway(false);
      },
      (failure: unknown) => { if (current) setLoad({ key, state: "failed", error: errorText(failure, t("error.title")) }); });
    return () => { current = false; };
  }, [client, repositoryId, key]); // eslint-disable-line react-hooks/exhaustive-deps

  const file = load?.key === key && load.state === "ready" ? load.file : null;
  const text = (file && workingText(file)) ?? "";
  const blocks = useMemo(() => conflictBlocks(text), [text]);
  const decision = writeDecision(file, draft, writeAnyway);
  const labels = sideLabels(status, t);
  const name = inProgress ? operationName(inProgress.kind, t) : "";
  const conflictedLeft = status.conflicted.length;

  const resolve = async (resolution: ConflictResolution) => {
    if (!file || safeMode) return;
    setBusy(true);
    setError(null);
    setNotice(null);
    try {
      const answer = await client.resolveConflict(repositoryId, { rawPath: file.path, expectedStateToken: file.stateToken, resolution } satisfies ConflictResolutionRequest) as
        { remainingConflicts?: string[] };
      // Read after this write: a read already running may have started before it.
      await appDataStore.getState().reconcileStatus(client, repositoryId).catch(() => undefined);
      const remaining = answer.remainingConflicts?.length ?? 0;
      setNotice(remaining === 0 ? t("work.surface.conflict.allResolved", { operation: name.toLowerCase() })
        : t("work.surface.conflict.remaining", { count: remaining }));
      setReload((n) => n + 1);
    } catch (failure) {
      setError(errorText(failure, t("error.title")));
    } finally {
      setBusy(false);
    }
  };
  const chooseSide = (block: number, side: BlockChoice) => {
    const edited = draft !== derivedResult(text, blocks, choices);
    if (edited && (askSide?.block !== block || askSide.side !== side)) {
      setAskSide({ block, side });
      return;
    }
    const next = new Map(choices).set(block, side);
    setChoices(next);
    setDraft(derivedResult(text, blocks, next));
    setAskSide(null);
    setWriteAnyway(false);
  };
  const wholeFile = (choice: WholeFileChoice) => {
    if (choice.destructive && pendingDelete !== choice.id) {
      setPendingDelete(choice.id);
      return;
    }
    setPendingDelete(null);
    void resolve(choice.resolution);
  };
  const write = () => {
    if (decision.kind === "confirm") setWriteAnyway(true);
    else if (decision.kind === "write") void resolve({ kind: "write", content: draft });
  };
  const reloadConflict = () => { setError(null); setReload((n) => n + 1); };
  const safeText = t("work.surface.safeMode.disabled");

  const choicesRow = file && (
    <div className="vnt-resolver-choices">
      {wholeFileChoices(file).map((choice) => (
        <Button key={choice.id} size="sm" variant={pendingDelete === choice.id ? "danger" : "secondary"} disabled={busy}
          disabledReason={safeMode ? safeText : undefined} onClick={() => wholeFile(choice)}>
          {t(pendingDelete === choice.id ? "work.surface.conflict.confirmDeleteStage" : choice.labelKey)}
        </Button>
      ))}
    </div>
  );
  const deletionWarning = file && pendingDelete && (
    <p className="vnt-resolver-warning" role="alert">{t("work.surface.conflict.deletionWarning", { path: file.path })}</p>
  );
  const reason = decisionText(decision, writeAnyway, t);
  const writing = writeButton(decision, writeAnyway);

  return (
    <div className="vnt-resolver" role="region" aria-label={t("work.surface.conflict.filesTitle")}>
      {inProgress && (
        <div className="vnt-resolver-banner" role="status">
          <p>{inProgress.step
            ? t("work.surface.conflict.bannerTitle", { operation: name, current: inProgress.step.current, total: inProgress.step.total, onto: labels.onto })
            : t("work.surface.conflict.bannerNoStep", { operation: name, onto: labels.onto })}</p>
          {inProgress.step && (
            <progress max={inProgress.step.total} value={inProgress.step.current} aria-label={`${inProgress.step.current}/${inProgress.step.total}`} />
          )}
          {keptTip?.kind === "kept" && <p className="vnt-muted">{t("work.surface.conflict.checkpointPreserved", { id: keptTip.checkpointId })}</p>}
          {keptTip?.kind === "unknown" && <p className="vnt-muted" role="status">{t("work.surface.conflict.checkpointUnknown", { reason: keptTip.reason })}</p>}
        </div>
      )}
      <div className="vnt-resolver-main">
        <nav className="vnt-resolver-files" aria-label={t("work.surface.conflict.filesTitle")}>
          <h3>{t("work.surface.conflict.filesTitle")} <span className="vnt-count-pill">{conflictedLeft}</span></h3>
          {status.conflicted.map((entry) => (
            <button key={entry.id} type="button" className={cx("vnt-resolver-file", entry.path === path && "vnt-resolver-file-active")}
              aria-current={entry.path === path || undefined} onClick={() => setChosen(entry.path)}>
              <span>{lastSegment(entry.path)}</span><span className="vnt-muted">{entry.path}</span>
            </button>
          ))}
          <p className="vnt-muted">{t("work.surface.conflict.remaining", { count: conflictedLeft })}</p>
        </nav>
        <div className="vnt-resolver-body">
          <p className="vnt-resolver-semantics">{labels.rebase
            ? t("work.surface.conflict.rebaseSemantics", { onto: labels.onto }) : t("work.surface.conflict.mergeSemantics")}</p>
          {!path && <p className="vnt-muted">{t("work.surface.diff.emptyTitle")}</p>}
          {path && (!load || load.key !== key || load.state === "loading") && (
            <div role="status" aria-label={t("common.loading")}>{[0, 1].map((i) => <PlaceholderBlock key={i} className="vnt-details-skeleton-bar" />)}</div>
          )}
          {load?.key === key && load.state === "failed" && (
            <div className="vnt-resolver-error" role="alert">
              <p>{load.error}</p>
              <Button size="sm" onClick={reloadConflict}>{t("work.surface.conflict.reload")}</Button>
            </div>
          )}
          {file && (file.isBinary || file.tooLarge) && (
            <section className="vnt-resolver-whole">
              <p>{t(file.isBinary ? "work.surface.conflict.binaryConflict" : "work.surface.conflict.tooLargeConflict")}</p>
              <p className="vnt-muted">{t("work.surface.conflict.externalResolution")}</p>
              {choicesRow}
              <Button size="sm" variant="ghost" onClick={reloadConflict}>{t("work.surface.conflict.reload")}</Button>
              {deletionWarning}
            </section>
          )}
          {file && !file.isBinary && !file.tooLarge && (
            <>
              {blocks.map((block, i) => (
                <section key={block.start} className="vnt-resolver-block" aria-label={t("work.surface.conflict.hunk", { n: i + 1 })}>
                  <header>
                    <h4>{t("work.surface.conflict.hunk", { n: i + 1 })}</h4>
                    {(["ours", "theirs"] as const).map((side) => (
                      <Button key={side} size="xs" variant={choices.get(i) === side ? "primary" : "secondary"} aria-pressed={choices.get(i) === side}
                        disabledReason={safeMode ? safeText : undefined} disabled={busy}
                        onClick={() => chooseSide(i, side)}>{t(side === "ours" ? "work.surface.conflict.chooseOurs" : "work.surface.conflict.chooseTheirs")}</Button>
                    ))}
                  </header>
                  {askSide?.block === i && <p className="vnt-resolver-warning" role="alert">{t("work.surface.conflict.manualEditsWillBeReplaced")}</p>}
                  <div className="vnt-resolver-columns">
                    <Column title={t("work.conflictBase")} text={block.base ?? (file.base.content || null)}
                      empty={t("work.surface.conflict.baseUnavailable")} />
                    <Column title={t("work.conflictOurs", { ref: labels.ours })} text={block.ours} tone="del" chosen={choices.get(i) === "ours"} />
                    <Column title={t("work.conflictTheirs", { ref: labels.theirs })} text={block.theirs} tone="add" chosen={choices.get(i) === "theirs"} />
                  </div>
                </section>
              ))}
              <section className="vnt-resolver-result" aria-label={t("work.conflictResult")}>
                <header>
                  <h4>{t("work.conflictResult")}</h4>
                  {reason && <p className="vnt-resolver-reason">{reason}</p>}
                  {choicesRow}
                  {writing.shown && (
                    <Button size="sm" variant={writing.primary ? "primary" : "secondary"} disabled={busy || !writing.enabled}
                      disabledReason={safeMode ? safeText : undefined} onClick={write}>
                      {t(writing.labelKey)}
                    </Button>
                  )}
                </header>
                {deletionWarning}
                <TextArea className="vnt-mono vnt-resolver-editor" value={draft} aria-label={t("work.conflictResult")}
                  placeholder={t("work.surface.conflict.resultPlaceholder")} readOnly={busy || safeMode || workingText(file) === null || !writing.shown}
                  onChange={(event) => { setDraft(event.target.value); setAskSide(null); setWriteAnyway(false); }} />
              </section>
            </>
          )}
          {error && <p className="vnt-field-error" role="alert">{error}</p>}
          {notice && <p className="vnt-resolver-notice" role="status">{notice}</p>}
        </div>
      </div>
      {inProgress && (
        <footer className="vnt-resolver-footer">
          {operationControls(inProgress, conflictedLeft, safeMode, t).map((control) => (
            <Button key={control.id} size="sm" variant={control.danger ? "danger" : control.id === "continue" ? "primary" : "secondary"}
              disabled={!control.enabled && !safeMode} disabledReason={safeMode ? safeText : undefined}
              onClick={() => navigationStore.getState().openPreview({ repositoryId, type: control.type, intent: control.intent })}>
              {control.label}
            </Button>
          ))}
          {safeMode && <p className="vnt-muted">{safeText}</p>}
        </footer>
      )}
    </div>
  );
}

function Column({ title, text, empty, tone, chosen }: { title: string; text: string | null; empty?: string; tone?: "add" | "del"; chosen?: boolean }) {
  const lines = text === null ? null : text === "" ? ["∅"] : text.replace(/\n$/, "").split("\n");
  return (
    <div className={cx("vnt-resolver-column", tone && `vnt-resolver-column-${tone}`, chosen && "vnt-resolver-column-chosen")}>
      <h5>{title}</h5>
      <pre className="vnt-mono">
        {lines === null ? <span className="vnt-muted">{empty}</span>
          : lines.map((line, i) => <span key={i} className="vnt-resolver-line">{line}{"\n"}</span>)}
      </pre>
    </div>
  );
}
