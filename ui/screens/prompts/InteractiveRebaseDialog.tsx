// Plans an interactive rebase of the first-parent line above a base: one action per commit and
// the order, oldest applied first. The texts of this dialog are its own, not the catalogue's.
import { ArrowDown, ArrowUp } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { appDataStore, navigationStore, useAppData, useNavigation, type NavigationState, type RebaseAction } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { cx } from "../../kit/primitives/classes";
import { useCoreClient } from "../../kit/StartGate";
import { moveRow, rebaseRequest, rebaseRows, rebaseTree, type RebaseRow } from "./rules";

const ACTIONS: readonly RebaseAction[] = ["pick", "squash", "fixup", "drop"];
export const REBASE_DIRTY_TEXT = "Uncommitted changes present: commit or stash them before rebasing.";

type Request = NonNullable<NavigationState["interactiveRebase"]>;

export function InteractiveRebaseDialog() {
  const request = useNavigation((s) => s.interactiveRebase);
  if (!request) return null;
  return <InteractiveRebase key={JSON.stringify(request)} request={request} />;
}

function InteractiveRebase({ request }: { request: Request }) {
  const client = useCoreClient();
  const { repositoryId, baseOid } = request;
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  const tree = rebaseTree(useAppData((s) => s.statusReadByRepo[repositoryId]));
  const commits = useAppData((s) => s.commitsByRepo[repositoryId]);
  useEffect(() => {
    const data = appDataStore.getState();
    // Read afresh: whether the tree is clean decides whether the rebase may start.
    void data.loadStatus(client, repositoryId);
    if (!data.commitsByRepo[repositoryId]) data.loadCommits(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId]);
  const headOid = status?.headOid ?? status?.head.oid ?? null;
  const built = useMemo(() => rebaseRows(commits ?? [], headOid, baseOid, request.initialAction, request.initialMove),
    [commits, headOid, baseOid, request.initialAction, request.initialMove]);
  const [edited, setEdited] = useState<RebaseRow[] | null>(null);
  // Rebuilt when the commits first arrive; the user's edits are kept after that.
  const rows = edited ?? built;
  const baseShort = commits?.find((c) => c.oid === baseOid)?.shortOid ?? baseOid.slice(0, 7);
  const treeText = tree.kind === "dirty" ? REBASE_DIRTY_TEXT : tree.kind === "clean" ? "Working tree is clean. Rebase can start."
    : tree.error ?? "Reading the working tree…";
  const close = () => navigationStore.getState().setInteractiveRebase(null);
  const setAction = (i: number, action: RebaseAction) => setEdited(rows.map((r, j) => (j === i ? { ...r, action } : r)));
  const move = (i: number, direction: "up" | "down") => setEdited(moveRow(rows, i, direction));
  const start = () => {
    close();
    navigationStore.getState().openPreview({ repositoryId, ...rebaseRequest(rows, baseOid, baseShort) });
  };
  const n = rows.length;
  return (
    <DialogFrame open size="lg" onOpenChange={(open) => { if (!open) close(); }} title="Interactive rebase"
      trailing={<span className="vnt-muted">{`Replaying ${n} ${n === 1 ? "commit" : "commits"} onto ${baseShort}`}</span>}
      footerStart={<>
        <span className={cx(tree.kind !== "clean" && "vnt-field-error")} role="status">{treeText}</span>
        {rows[0] && <Badge tone="outline">{`original tip: ${rows[0].shortOid}`}</Badge>}
      </>}
      footer={<>
        <Button variant="ghost" onClick={close}>Cancel</Button>
        <Button variant="primary" onClick={start} disabledReason={n === 0 || tree.kind === "clean" ? undefined : treeText}
          disabled={n === 0}>Start rebase</Button>
      </>}>
      <Callout tone="warning">History will be rewritten. Vantorel captures a checkpoint of the original tip first, and the preview shows the exact result before anything moves.</Callout>
      {n === 0 ? <p>No commits between the base and HEAD: nothing to replay.</p> : (
        <ol className="vnt-rebase-rows">
          {rows.map((row, i) => (
            <li key={row.oid} className="vnt-rebase-row" data-oid={row.oid}>
              <select aria-label={`Interactive rebase: ${row.shortOid}`} className="vnt-input vnt-rebase-action" value={row.action}
                onChange={(event) => setAction(i, event.target.value as RebaseAction)}>
                {ACTIONS.map((action) => <option key={action} value={action}>{action}</option>)}
              </select>
              <span className="vnt-mono">{row.shortOid}</span>
              <span className={cx("vnt-rebase-subject", row.action === "drop" && "vnt-struck")}>{row.subject}</span>
              {(row.action === "squash" || row.action === "fixup") && <span className="vnt-muted">will combine into the commit below</span>}
              <Button size="iconSm" variant="ghost" aria-label="Apply earlier" disabled={i === n - 1} onClick={() => move(i, "down")}>
                <ArrowDown aria-hidden="true" className="vnt-icon-sm" /></Button>
              <Button size="iconSm" variant="ghost" aria-label="Apply later" disabled={i === 0} onClick={() => move(i, "up")}>
                <ArrowUp aria-hidden="true" className="vnt-icon-sm" /></Button>
            </li>
          ))}
        </ol>
      )}
    </DialogFrame>
  );
}
