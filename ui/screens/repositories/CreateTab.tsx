// The add-repository dialog's "Create" tab: a new repository with safe defaults, its commands
// shown before anything runs.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { describeError } from "../../bridge/errors";
import { appDataStore, navigationStore } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { Checkbox, TextInput } from "../../kit/primitives/Kit";
import { Switch } from "../../kit/primitives/Switch";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { GITIGNORE_TEMPLATES, LICENSES, canCreate, createCommands, createRequest, type CreateChoices } from "./createModel";
import { browseFolder } from "./folderPicker";
import { NameChoice } from "./NameChoice";
import type { TabProps } from "./tabProps";

const INITIAL: CreateChoices = { name: "", parent: "~/dev", branch: "main", readme: true, gitignore: "Node", license: "MIT", holder: "", initialCommit: true };

export function CreateTab({ picker, onClose, onBusy, shown }: TabProps & { shown: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const [c, setC] = useState<CreateChoices>(INITIAL);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<{ text: string; cause: unknown } | null>(null);
  const busy = useRef(false);
  const set = (changes: Partial<CreateChoices>) => setC((old) => ({ ...old, ...changes }));

  useEffect(() => {
    if (!shown || c.holder !== "") return;
    let current = true;
    client.listIdentityProfiles().then((profiles) => {
      const profile = profiles.find((p) => p.isDefault) ?? profiles[0];
      if (current && profile) setC((old) => (old.holder === "" ? { ...old, holder: profile.name } : old));
    }, () => undefined);
    return () => { current = false; };
    // Read once per showing, not on every keystroke in the holder field.
  }, [shown, client]);

  const browse = async () => {
    setError(null);
    await browseFolder(picker.pick, "create", t("intake.chooseCreateFolder"), (parent) => set({ parent }),
      (reason) => setError({ text: t("repositoryPicker.failed", { reason }), cause: reason }));
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy.current || !canCreate(c)) return;
    busy.current = true;
    setCreating(true);
    onBusy(true);
    setError(null);
    try {
      const created = await client.createRepository(createRequest(c));
      // The watcher starts when the repository is opened.
      await client.openRepository(created.id).catch(() => undefined);
      await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
      onBusy(false);
      onClose();
      const nav = navigationStore.getState();
      nav.openRepoTab(created.id);
      nav.setActiveRepo(created.id);
      nav.setMode("work");
    } catch (cause) {
      onBusy(false);
      setError({ text: describeError(cause, t("intake.createFailed")).display, cause });
    } finally {
      busy.current = false;
      setCreating(false);
    }
  };

  return (
    <form className="vnt-intake-stack" onSubmit={(e) => void submit(e)}>
      <Field label={t("intake.repositoryName")}>
        {(id, d) => <TextInput id={id} aria-describedby={d} value={c.name} placeholder="my-project" className="vnt-mono" onChange={(e) => set({ name: e.target.value })} />}
      </Field>
      <Field label={t("intake.createIn")}>
        {(id, d) => (
          <div className="vnt-intake-row">
            <TextInput id={id} aria-describedby={d} value={c.parent} className="vnt-mono" onChange={(e) => set({ parent: e.target.value })} />
            <Button type="button" loading={picker.picking === "create"} disabled={picker.picking !== null} onClick={() => void browse()}
              aria-label={`${t("common.browse")} ${t("intake.createIn")}`}>{t("common.browse")}</Button>
          </div>
        )}
      </Field>
      <Field label={t("intake.defaultBranch")}>
        {(id, d) => <TextInput id={id} aria-describedby={d} value={c.branch} className="vnt-mono" onChange={(e) => set({ branch: e.target.value })} />}
      </Field>
      <NameChoice label={t("intake.gitignoreTemplate")} value={c.gitignore} names={GITIGNORE_TEMPLATES} onChange={(gitignore) => set({ gitignore })} />
      <NameChoice label={t("intake.license")} value={c.license} names={LICENSES} onChange={(license) => set({ license })} />
      {c.license !== "None" && (
        <Field label={t("intake.copyrightHolder")}>
          {(id, d) => <TextInput id={id} aria-describedby={d} value={c.holder} placeholder="Name written into the LICENSE file" onChange={(e) => set({ holder: e.target.value })} />}
        </Field>
      )}
      <label className="vnt-intake-row">
        <Switch checked={c.readme} onCheckedChange={(readme) => set({ readme })} aria-label={t("intake.addReadme")} />
        <span>{t("intake.addReadme")}</span>
      </label>
      <label className="vnt-intake-row">
        <Checkbox checked={c.initialCommit} onCheckedChange={(v) => set({ initialCommit: v === true })} aria-label={t("intake.initialCommit")} />
        <span>{t("intake.initialCommit")}</span>
      </label>
      <div>
        <h3 className="vnt-home-group-title">{t("intake.exactCommands")}</h3>
        <pre className="vnt-intake-command" aria-label={t("intake.exactCommands")}>{createCommands(c).join("\n")}</pre>
      </div>
      {error && <Callout tone="danger"><span className="vnt-intake-error">{error.text}</span></Callout>}
      {error && <PermissionRecoveryPanel error={error.cause} onRetry={() => void submit()} />}
      <div className="vnt-dialog-footer-end">
        <Button type="button" onClick={onClose} disabled={creating}>{t("common.cancel")}</Button>
        <Button type="submit" variant="primary" disabled={!canCreate(c)} loading={creating}>{t("intake.createRepository")}</Button>
      </div>
    </form>
  );
}
