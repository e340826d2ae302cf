// The add-repository dialog's "Discover" tab: scan a folder tree on the back end, then import the
// chosen repositories one by one.
import { Loader2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { describeError } from "../../bridge/errors";
import type { DiscoveredRepository, ProvisioningProgress } from "../../bridge/records";
import { appDataStore } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { Checkbox, TextInput } from "../../kit/primitives/Kit";
import { cx } from "../../kit/primitives/classes";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { jobFailureText, scanNote, withFound } from "./discoverModel";
import { browseFolder } from "./folderPicker";
import type { TabProps } from "./tabProps";
import { useTracker } from "./useTracker";

type ScanState = "idle" | "scanning" | "done";

export function DiscoverTab({ picker, onClose, onBusy }: TabProps) {
  const t = useText();
  const client = useCoreClient();
  const [folder, setFolder] = useState("~/dev");
  const [scan, setScan] = useState<ScanState>("idle");
  const [found, setFound] = useState<DiscoveredRepository[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<{ text: string; cause: unknown } | null>(null);
  const [importing, setImporting] = useState(false);

  const onEvent = (event: ProvisioningProgress) => {
    setFound((list) => withFound(list, event));
    if (event.state === "failed") {
      setScan("idle");
      setError({ text: jobFailureText(event, t("intake.scanFailed")), cause: event.error });
    } else if (event.state === "succeeded" || event.state === "cancelled") {
      setScan("done");
      setNote(scanNote(event));
    }
  };
  const tracker = useTracker(client, "discover", onEvent);

  const browse = async () => {
    setError(null);
    await browseFolder(picker.pick, "discover", t("intake.chooseScanFolder"), setFolder,
      (reason) => setError({ text: t("repositoryPicker.failed", { reason }), cause: reason }));
  };

  const start = async (event?: FormEvent) => {
    event?.preventDefault();
    if (scan === "scanning" || folder.trim() === "") return;
    setScan("scanning");
    setFound([]);
    setSelected([]);
    setNote(null);
    setError(null);
    try {
      await tracker.start(() => client.discoverRepositories({ root: folder.trim() }));
    } catch (cause) {
      setScan("idle");
      setError({ text: describeError(cause, t("intake.scanFailed")).display, cause });
    }
  };

  const importSelected = async () => {
    if (importing || selected.length === 0) return;
    setImporting(true);
    onBusy(true);
    setError(null);
    const failures: string[] = [];
    for (const path of selected) {
      try {
        await client.addRepositoryByPath(path);
      } catch (cause) {
        failures.push(`${path}: ${describeError(cause, "could not be added").display}`);
      }
    }
    await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
    setImporting(false);
    onBusy(false);
    if (failures.length > 0) setError({ text: failures.join("\n"), cause: null });
    else onClose();
  };

  const toggle = (path: string, on: boolean) =>
    setSelected((list) => (on ? (list.includes(path) ? list : [...list, path]) : list.filter((p) => p !== path)));

  return (
    <form className="vnt-intake-stack" onSubmit={(e) => void start(e)}>
      <Field label={t("intake.folderToScan")} hint={t("intake.scanHint")}>
        {(id, d) => (
          <div className="vnt-intake-row">
            <TextInput id={id} aria-describedby={d} value={folder} placeholder="~/dev" className="vnt-mono" disabled={scan === "scanning"}
              onChange={(e) => setFolder(e.target.value)} />
            <Button type="button" loading={picker.picking === "discover"} disabled={picker.picking !== null} onClick={() => void browse()}
              aria-label={`${t("common.browse")} ${t("intake.folderToScan")}`}>{t("common.browse")}</Button>
            <Button type="submit" disabled={scan === "scanning" || picker.picking !== null || folder.trim() === ""}>{t("intake.scan")}</Button>
          </div>
        )}
      </Field>
      {scan === "scanning" && (
        <div className="vnt-intake-row" role="status">
          <Loader2 aria-hidden="true" className="vnt-icon-sm vnt-op-spin" />
          <span>{t("intake.scanning")} ({found.length})</span>
          <Button type="button" size="sm" onClick={() => void tracker.cancel()}>{t("intake.stopScanning")}</Button>
        </div>
      )}
      {error && <Callout tone="danger"><span className="vnt-intake-error">{error.text}</span></Callout>}
      {error && error.cause !== null && <PermissionRecoveryPanel error={error.cause} onRetry={() => void start()} />}
      {scan === "done" && (
        <section aria-labelledby="vnt-found-heading">
          <h3 id="vnt-found-heading" className="vnt-home-group-title">{t("intake.foundOnDisk")}</h3>
          {note && <p className="vnt-home-muted">{note}</p>}
          {found.length === 0 && !note && <p className="vnt-home-muted">{t("intake.nothingFound")}</p>}
          <ul className="vnt-intake-list">
            {found.map((repo) => (
              <li key={repo.path} className={cx("vnt-intake-found", repo.alreadyAdded && "vnt-intake-found-known")}>
                <Checkbox checked={repo.alreadyAdded || selected.includes(repo.path)} disabled={repo.alreadyAdded}
                  onCheckedChange={(v) => toggle(repo.path, v === true)} aria-label={`${repo.name} ${repo.path}`} />
                <span>{repo.name}</span>
                <span className="vnt-home-muted vnt-mono">{repo.path}</span>
                {repo.alreadyAdded && <span className="vnt-home-muted">{t("intake.alreadyInCatalogue")}</span>}
              </li>
            ))}
          </ul>
        </section>
      )}
      <div className="vnt-dialog-footer-end">
        <Button type="button" onClick={onClose} disabled={importing}>{t("common.cancel")}</Button>
        {scan === "done" && (
          <Button type="button" variant="primary" disabled={selected.length === 0} loading={importing} onClick={() => void importSelected()}>
            {t("intake.importSelected", { count: selected.length })}
          </Button>
        )}
      </div>
    </form>
  );
}
