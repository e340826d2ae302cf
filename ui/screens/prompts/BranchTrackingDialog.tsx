// Which remote branch a local branch tracks: set, change or remove it, or publish the branch.
// Every choice ends as a request for the preview; the dialog changes nothing itself.
import { useState } from "react";
import type { Repository } from "../../bridge/records";
import { navigationStore, useAppData } from "../../stores";
import { Callout } from "../../kit/elements/Callout";
import { Button } from "../../kit/elements/Button";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { remoteBranchText, splitRemoteBranch, trackableBranches, trackingChoice } from "./rules";

export function BranchTrackingDialog({ repository, branch, onClose }: { repository: Repository; branch: string; onClose(): void }) {
  const t = useText();
  const k = "repoPrompts.tracking.";
  const refs = useAppData((s) => s.refsByRepo[repository.id]) ?? [];
  // A failed read of the references is not "no branches on the remote".
  const refsError = useAppData((s) => s.refsReadByRepo[repository.id]?.error ?? null);
  const [chosenRemote, setChosenRemote] = useState<string | null>(null);
  const [chosenBranch, setChosenBranch] = useState<string | null>(null);
  const remotes = repository.remotes.map((r) => r.name);
  const local = refs.find((r) => r.type === "local-branch" && r.shortName === branch);
  const current = local?.upstream ? splitRemoteBranch(local.upstream, remotes) : null;
  const branches = trackableBranches(refs, remotes);
  const choice = trackingChoice({ remotes, branches, current, chosenRemote, chosenBranch });
  const request = (type: string, intent: string, parameters: Record<string, string>) => {
    onClose();
    navigationStore.getState().openPreview({ repositoryId: repository.id, type, intent, parameters });
  };
  const upstream = choice.remote && choice.branch ? `${choice.remote}/${choice.branch}` : "";
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) onClose(); }} title={t(`${k}title`)} description={t(`${k}description`)}
      footerStart={current && (
        <Button variant="danger" onClick={() => request("branch-unset-upstream", t(`${k}removeIntent`, { branch }), { branch })}>
          {t(`${k}remove`)}</Button>
      )}
      footer={<>
        {choice.remote && (
          <Button onClick={() => request("push", t(`${k}publishIntent`, { branch, remote: choice.remote }),
            { branch, ref: branch, remote: choice.remote ?? "", setUpstream: "true" })}>{t(`${k}publish`)}</Button>
        )}
        <Button variant="ghost" onClick={onClose}>{t("common.cancel")}</Button>
        <Button variant="primary" disabled={!choice.remote || !choice.branch}
          onClick={() => request("branch-set-upstream", t(`${k}setIntent`, { branch, upstream }),
            { branch, remote: choice.remote ?? "", upstreamBranch: choice.branch ?? "" })}>
          {t(current ? `${k}change` : `${k}set`)}</Button>
      </>}>
      <div className="vnt-prompt-box">
        <p><strong>{t(`${k}localBranch`)}: </strong><span className="vnt-mono">{branch}</span></p>
        <p>{current ? t(`${k}currently`, { upstream: remoteBranchText(current) }) : t(`${k}noUpstream`)}</p>
      </div>
      {remotes.length === 0 ? <Callout tone="warning">{t(`${k}noRemotes`)}</Callout> : <>
        <Field label={t(`${k}remote`)}>
          {(id) => (
            <SelectRoot value={choice.remote ?? undefined} onValueChange={(value) => { setChosenRemote(value); setChosenBranch(null); }}>
              <SelectTrigger id={id}><SelectValue placeholder={t(`${k}remotePlaceholder`)} /></SelectTrigger>
              <SelectContent>{remotes.map((name) => <SelectItem key={name} value={name}>{name}</SelectItem>)}</SelectContent>
            </SelectRoot>
          )}
        </Field>
        <Field label={t(`${k}remoteBranch`)}>
          {(id) => (
            <SelectRoot value={choice.branch ?? undefined} onValueChange={setChosenBranch} disabled={choice.remoteBranches.length === 0}>
              <SelectTrigger id={id}><SelectValue placeholder={t(`${k}remoteBranchPlaceholder`)} /></SelectTrigger>
              <SelectContent>{choice.remoteBranches.map((name) => <SelectItem key={name} value={name}>{name}</SelectItem>)}</SelectContent>
            </SelectRoot>
          )}
        </Field>
        {refsError ? <Callout tone="danger">{refsError}</Callout>
          : choice.remoteBranches.length === 0 && <Callout tone="warning">{t(`${k}noBranches`)}</Callout>}
      </>}
    </DialogFrame>
  );
}
