// The message recipients see on the share's first commit: the reviewed commit's own message to
// start with, kept as the person edits it when the commit changes (also the branch-add dialog's).
import { useEffect, useState } from "react";
import { TextArea } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";

export const commitMessageOf = (commit: { subject: string; body?: string }) =>
  commit.body && commit.body.trim() !== "" ? `${commit.subject}\n\n${commit.body}` : commit.subject;

// The commit's message; an empty text when it cannot be read.
export function useFirstCommitMessage(repositoryId: string, commitId: string | null): { message: string; loading: boolean } {
  const client = useCoreClient();
  const [read, setRead] = useState<{ commitId: string; message: string } | null>(null);
  useEffect(() => {
    if (!commitId) return;
    let current = true;
    client.getCommit(repositoryId, commitId).then((commit) => { if (current) setRead({ commitId, message: commitMessageOf(commit) }); },
      () => { if (current) setRead({ commitId, message: "" }); });
    return () => { current = false; };
  }, [client, repositoryId, commitId]);
  const ready = !!commitId && read?.commitId === commitId;
  return { message: ready ? read.message : "", loading: !!commitId && !ready };
}

export function FirstCommitMessageField({ id, value, loading, onChange }: { id: string; value: string; loading: boolean; onChange(text: string): void }) {
  const t = useText();
  return (
    <div className="vnt-field">
      <label htmlFor={id} className="vnt-field-label">{t("share.wizard.commitMessageLabel")}</label>
      <TextArea id={id} rows={3} className="vnt-mono" value={value} disabled={loading} aria-describedby={`${id}-help`}
        placeholder={t(loading ? "share.wizard.commitMessageLoading" : "share.wizard.commitMessagePlaceholder")}
        onChange={(event) => onChange(event.target.value)} />
      <p id={`${id}-help`} className="vnt-field-hint">{t("share.wizard.commitMessageHelp")}</p>
    </div>
  );
}
