// The add-repository dialog's "Open" tab: a folder of this device, added to the catalogue and
// opened, or made active when it is catalogued already.
import { useState, type FormEvent } from "react";
import { describeError } from "../../bridge/errors";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { TextInput } from "../../kit/primitives/Kit";
import { cx } from "../../kit/primitives/classes";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { browseFolder } from "./folderPicker";
import { alreadyCataloguedId } from "./openModel";
import type { TabProps } from "./tabProps";

export function OpenTab({ picker, onClose, onBusy }: TabProps) {
  const t = useText();
  const client = useCoreClient();
  const repositories = useAppData((s) => s.repositories);
  const [path, setPath] = useState("");
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<{ text: string; cause: unknown } | null>(null);
  const trimmed = path.trim();
  const known = trimmed === "" ? undefined : repositories.find((r) => r.pathAlias === trimmed);

  const browse = async () => {
    setError(null);
    await browseFolder(picker.pick, "open", t("repositoryPicker.chooseRepository"), setPath,
      (reason) => setError({ text: t("repositoryPicker.failed", { reason }), cause: reason }));
  };

  const activate = (id: string, toWork: boolean) => {
    onClose();
    const nav = navigationStore.getState();
    nav.setActiveRepo(id);
    if (toWork) nav.setMode("work");
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (trimmed === "" || adding) return;
    setError(null);
    if (known) { activate(known.id, false); return; }
    setAdding(true);
    onBusy(true);
    try {
      const added = await client.addRepositoryByPath(trimmed);
      await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
      onBusy(false);
      activate(added.id, true);
    } catch (cause) {
      onBusy(false);
      const existing = alreadyCataloguedId(cause);
      if (existing) { activate(existing, true); return; }
      setError({ text: describeError(cause, t("intake.openFailed")).display, cause });
    } finally {
      setAdding(false);
    }
  };

  return (
    <form className="vnt-intake-stack" onSubmit={(e) => void submit(e)}>
      <Field label={t("intake.repositoryFolder")}>
        {(id, describedBy) => (
          <div className="vnt-intake-row">
            <TextInput id={id} aria-describedby={describedBy} value={path} placeholder="~/dev/my-project" className="vnt-mono"
              onChange={(e) => setPath(e.target.value)} autoFocus />
            <Button type="button" loading={picker.picking === "open"} disabled={picker.picking !== null}
              onClick={() => void browse()} aria-label={`${t("common.browse")} ${t("intake.repositoryFolder")}`}>{t("common.browse")}</Button>
          </div>
        )}
      </Field>
      {trimmed !== "" && (known
        ? <Callout tone="success">{t("intake.repositoryFound", { name: known.displayName })}</Callout>
        : <p className="vnt-home-muted">{t("intake.newRepositoryNote")}</p>)}
      {repositories.length > 0 && (
        <div>
          <h3 className="vnt-home-group-title">{t("intake.recent")}</h3>
          <ul className="vnt-intake-list">
            {repositories.slice(0, 3).map((r) => (
              <li key={r.id}>
                <button type="button" className={cx("vnt-intake-choice", r.pathAlias === trimmed && "vnt-intake-choice-chosen")}
                  aria-pressed={r.pathAlias === trimmed} onClick={() => setPath(r.pathAlias)}>
                  <span>{r.displayName}</span> <span className="vnt-home-muted vnt-mono">{r.pathAlias}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
      {error && <Callout tone="danger"><span className="vnt-intake-error">{error.text}</span></Callout>}
      {error && <PermissionRecoveryPanel error={error.cause} onRetry={() => void submit()} />}
      <div className="vnt-dialog-footer-end">
        <Button type="button" onClick={onClose} disabled={adding}>{t("common.cancel")}</Button>
        <Button type="submit" variant="primary" disabled={trimmed === ""} loading={adding}>
          {known ? t("intake.openRepository") : t("intake.addAndOpen")}
        </Button>
      </div>
    </form>
  );
}
