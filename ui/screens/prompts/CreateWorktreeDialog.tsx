// A linked worktree: its branch (new or existing), its folder typed or picked, and the request
// for the preview.
import { useEffect, useRef, useState } from "react";
import { appDataStore, currentBranch, navigationStore, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { Checkbox, TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { folderProblem, isValidBranchName, worktreeFolderFor } from "./rules";

export function CreateWorktreeDialog() {
  const request = useNavigation((s) => s.createWorktreeFor);
  if (!request) return null;
  // A new request starts afresh.
  return <CreateWorktree key={JSON.stringify(request)} {...request} />;
}

function CreateWorktree({ repositoryId, startPoint, suggestedBranch }: { repositoryId: string; startPoint: string; suggestedBranch?: string | null }) {
  const t = useText();
  const client = useCoreClient();
  const k = "repoPrompts.worktree.";
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  const [branch, setBranch] = useState(() => suggestedBranch || `${currentBranch(status?.head) ?? "HEAD"}-worktree`);
  const [createBranch, setCreateBranch] = useState(true);
  const [folder, setFolder] = useState("");
  const [pickFailure, setPickFailure] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const pickSeq = useRef(0);
  useEffect(() => {
    if (!appDataStore.getState().statusByRepo[repositoryId]) void appDataStore.getState().loadStatus(client, repositoryId);
  }, [client, repositoryId]);
  useEffect(() => () => { pickSeq.current += 1; }, []);
  const close = () => navigationStore.getState().setCreateWorktreeFor(null);
  const name = branch.trim();
  const branchError = name !== "" && !isValidBranchName(name) ? t(`${k}invalidBranch`) : null;
  const folderError = pickFailure ?? (folderProblem(folder) ? t(`${k}invalidFolder`) : null);
  const ready = name !== "" && !branchError && folder !== "" && !folderProblem(folder);
  const pick = async () => {
    const seq = ++pickSeq.current;
    setPicking(true);
    const picked = await client.pickDirectory(t(`${k}pickerTitle`));
    if (seq !== pickSeq.current) return;
    setPicking(false);
    if (picked.kind === "failed") setPickFailure(t(`${k}pickerFailed`, { reason: picked.reason }));
    else if (picked.kind === "picked") {
      setPickFailure(null);
      setFolder(worktreeFolderFor(picked.path, name));
    }
  };
  const submit = () => {
    if (!ready) return;
    close();
    navigationStore.getState().openPreview({ repositoryId, type: "worktree-create",
      intent: t(`${k}intent`, { path: folder, branch: name }),
      parameters: { path: folder, branch: name, createBranch: String(createBranch), ...(createBranch ? { startPoint } : {}) } });
  };
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} title={t(`${k}title`)} description={t(`${k}description`)}
      footer={<>
        <Button variant="ghost" onClick={close}>{t("common.cancel")}</Button>
        <Button variant="primary" disabled={!ready} onClick={submit}>{t(`${k}create`)}</Button>
      </>}>
      <Field label={t(`${k}branch`)} error={branchError}>
        {(id, describedBy) => (
          <TextInput id={id} aria-describedby={describedBy} className="vnt-mono" autoFocus value={branch}
            onChange={(event) => setBranch(event.target.value)} />
        )}
      </Field>
      <label className="vnt-check-row">
        <Checkbox checked={createBranch} onCheckedChange={(value) => setCreateBranch(value === true)} />
        {t(`${k}createBranch`)}
      </label>
      <Field label={t(`${k}folder`)} error={folderError}>
        {(id, describedBy) => (
          <div className="vnt-field-row">
            <TextInput id={id} aria-describedby={describedBy} className="vnt-mono" value={folder} placeholder={t(`${k}folderPlaceholder`)}
              onChange={(event) => { setFolder(event.target.value); setPickFailure(null); }}
              onKeyDown={(event) => { if (event.key === "Enter") { event.preventDefault(); submit(); } }} />
            <Button loading={picking} onClick={() => void pick()}>{t("common.browse")}</Button>
          </div>
        )}
      </Field>
      <p className="vnt-field-hint">{createBranch ? t(`${k}newBranchNote`, { branch: startPoint }) : t(`${k}existingNote`)}</p>
    </DialogFrame>
  );
}
