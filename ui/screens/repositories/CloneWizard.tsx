// The clone wizard: source, destination, mode and options with the exact Git command, then the
// clone's phases and log, and a short validation before "Open repository". Unmounting it cancels
// and detaches a running clone.
import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { ProviderRepository, ProvisioningProgress } from "../../bridge/records";
import { describeError, errorText } from "../../bridge/errors";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { usableConnections } from "../settings/providers/connectionModel";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { Checkbox, TextInput } from "../../kit/primitives/Kit";
import { cx } from "../../kit/primitives/classes";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import {
  appendLog, cloneRequest, clonePreviewPath, derivedFolderName, exactCloneCommand, isValidDestination, phaseStates, transportHint,
  type CloneChoices, type CloneMode, type LfsCapability,
} from "./cloneModel";
import { CloneProviderSource, manageProviderConnections, useCloneRepositories } from "./CloneProviderSource";
import { linkClonedRepository, listedRepositoryOf } from "./providerCloneModel";
import { jobFailureText } from "./discoverModel";
import { browseFolder, useFolderPicker } from "./folderPicker";
import { cloneAddress as cloneAddressOf } from "../repository-settings/providerLink";
import { useTracker } from "./useTracker";
import { ValidationRow } from "./ValidationRow";

type Step = "source" | "destination" | "mode" | "cloning" | "done";
type Source = "url" | "provider";

const MODES: readonly { mode: CloneMode; title: string; body: string; tradeOff: string }[] = [
  { mode: "full", title: "clone.modeFull", body: "clone.modeFullBody",
    tradeOff: "Every object is local: full history search, offline repair, and the strongest recovery guarantees." },
  { mode: "shallow", title: "clone.modeShallow", body: "clone.modeShallowBody",
    tradeOff: "History is truncated: blame, older history, and some recovery paths are limited until you unshallow." },
  { mode: "partial", title: "clone.modePartial", body: "clone.modePartialBody",
    tradeOff: "Blobs/trees download on demand. Offline work and recovery need network access for missing objects." },
  { mode: "sparse", title: "clone.modeSparse", body: "clone.modeSparseBody",
    tradeOff: "Only selected paths exist on disk. Recovery of other paths requires changing the sparse definition." },
];

const LFS_LINES: Record<LfsCapability, string> = {
  checking: "intake.lfsChecking", available: "intake.lfsAvailable", unavailable: "intake.lfsUnavailable", unknown: "intake.lfsUnknown",
};

const INITIAL: CloneChoices = { url: "", destination: "", folderName: "", mode: "full", lfs: false, lfsCapability: "checking",
  submodules: false, depth: "50", sparsePaths: "" };

export function CloneWizard({ onClose, onCloseAutoFocus }: { onClose(): void; onCloseAutoFocus?: (event: Event) => void }) {
  const t = useText();
  const client = useCoreClient();
  const [step, setStep] = useState<Step>("source");
  const [c, setC] = useState<CloneChoices>(INITIAL);
  const [pickerError, setPickerError] = useState<string | null>(null);
  const [percent, setPercent] = useState(0);
  const [log, setLog] = useState<string[]>([]);
  const [phase, setPhase] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [newId, setNewId] = useState<string | null>(null);
  const [lfsReason, setLfsReason] = useState<string | null>(null);
  const [source, setSource] = useState<Source>("url");
  const [connectionId, setConnectionId] = useState<string | null>(null);
  const [fromProvider, setFromProvider] = useState<ProviderRepository | null>(null);
  // Repositories already linked after their clone: the link is made once per repository.
  const linked = useRef(new Set<string>());
  const set = (changes: Partial<CloneChoices>) => setC((old) => ({ ...old, ...changes }));
  const usable = usableConnections(useAppData((s) => s.providerConnections));
  const connectionsError = useAppData((s) => s.providerConnectionsRead.error);
  const shownConnection = source === "provider" ? (usable.find((u) => u.id === connectionId) ?? usable[0])?.id ?? null : null;
  const providerRead = useCloneRepositories(shownConnection);
  const listed = providerRead.state === "ready" ? providerRead.repositories : [];
  const picker = useFolderPicker<"destination">(client.pickDirectory);
  const repositories = useAppData((s) => s.repositories);
  const newStatus = useAppData((s) => (newId ? s.statusByRepo[newId] : undefined));
  const newRepository = repositories.find((r) => r.id === newId);

  useEffect(() => {
    let current = true;
    client.getEnvironment().then((report) => {
      if (!current) return;
      const selected = !!report.selectedGitRuntime;
      // A Git LFS run that failed is no answer that it is missing.
      const capability: LfsCapability = !selected || report.lfsError ? "unknown" : report.lfsAvailable ? "available" : "unavailable";
      setLfsReason(selected ? report.lfsError ?? null : null);
      setC((old) => ({ ...old, lfsCapability: capability, lfs: capability === "available" }));
    }, (error: unknown) => {
      if (!current) return;
      setLfsReason(errorText(error));
      setC((old) => ({ ...old, lfsCapability: "unknown", lfs: false }));
    });
    return () => { current = false; };
  }, [client]);

  useEffect(() => {
    // The accounts to browse as they stand now; a failed read leaves the last list.
    void appDataStore.getState().reloadProviderConnections(client).catch(() => undefined);
  }, [client]);

  const onEvent = (event: ProvisioningProgress) => {
    if (event.state === "running") {
      if (event.percent !== undefined) setPercent(event.percent);
      if (event.phase) setPhase(event.phase);
      setLog((lines) => appendLog(lines, event));
      return;
    }
    setStarting(false);
    setCancelling(false);
    if (event.state === "succeeded") {
      setPercent(100);
      setStep("done");
      void appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
      if (event.repository) {
        const id = event.repository.id;
        setNewId(id);
        void appDataStore.getState().loadStatus(client, id);
        const origin = source === "provider" && shownConnection ? listedRepositoryOf(c.url, fromProvider ? [fromProvider] : []) : undefined;
        if (origin && shownConnection) {
          void linkClonedRepository({ linkRepositoryProvider: client.linkRepositoryProvider,
            loadProviderLinks: (repositoryId) => appDataStore.getState().loadProviderLinks(client, repositoryId) },
          linked.current, id, shownConnection, origin);
        }
      }
    } else if (event.state === "cancelled") {
      setPercent(0);
      setLog([]);
      setStep("mode");
    } else {
      setError(jobFailureText(event, t("intake.cloneFailed")));
      setStep("mode");
    }
  };
  const tracker = useTracker(client, "clone", onEvent);

  const request = cloneRequest(c);
  const command = exactCloneCommand(request);
  const derived = derivedFolderName(c.url);
  const destinationValid = isValidDestination(c.destination);

  const startClone = async () => {
    if (starting) return;
    setStep("cloning");
    setPercent(0);
    setError(null);
    setPhase(null);
    setLog([`$ ${command}`]);
    setStarting(true);
    try {
      await tracker.start(() => client.cloneRepository(request));
    } catch (cause) {
      setStarting(false);
      setError(describeError(cause, t("intake.cloneFailed")).display);
      setStep("mode");
    }
  };

  const cancelClone = async () => {
    if (!tracker.isActive()) { setStep("mode"); return; }
    setCancelling(true);
    if (!(await tracker.cancel())) setCancelling(false);
  };

  const browse = async () => {
    setPickerError(null);
    await browseFolder(picker.pick, "destination", t("clone.chooseDestination"), (destination) => set({ destination }),
      (reason) => setPickerError(t("clone.destinationPickerFailed", { reason })));
  };

  const openRepository = async () => {
    if (!newId) return;
    onClose();
    const nav = navigationStore.getState();
    nav.openRepoTab(newId);
    nav.setActiveRepo(newId);
    await client.openRepository(newId).catch(() => undefined);
    void appDataStore.getState().refreshRepo(client, newId);
    nav.setMode("work");
  };

  const sourceReady = source === "url" ? c.url.trim() !== "" : !!listedRepositoryOf(c.url, listed);
  const nextEnabled = step === "source" ? sourceReady : step === "destination" ? destinationValid : true;
  const chooseSource = (next: Source) => {
    if (next === source) return;
    setSource(next);
    setFromProvider(null);
    set({ url: "", folderName: "" });
  };
  const next = (event?: FormEvent) => {
    event?.preventDefault();
    if (!nextEnabled) return;
    if (step === "source") setStep("destination");
    else if (step === "destination") setStep("mode");
    else if (step === "mode") void startClone();
  };
  const back = () => setStep(step === "mode" ? "destination" : "source");

  const busy = step === "cloning";
  const trailing = step === "source" ? `${t("intake.stepSource")} (1/3)` : step === "destination" ? `${t("clone.destination")} (2/3)`
    : step === "mode" ? `${t("intake.stepMode")} (3/3)` : undefined;
  const transport = transportHint(c.url);

  let footer;
  if (step === "cloning") {
    footer = (
      <>
        <span className="vnt-home-muted">{t("clone.cleanupOnCancel")}</span>
        <Button onClick={() => void cancelClone()} loading={cancelling}>{t("clone.cancelClone")}</Button>
      </>
    );
  } else if (step === "done") {
    footer = (
      <>
        <Button onClick={onClose}>{t("common.close")}</Button>
        <Button variant="primary" disabled={!newId} onClick={() => void openRepository()}>{t("intake.openRepository")}</Button>
      </>
    );
  } else {
    footer = (
      <>
        {step !== "source" && <Button onClick={back}>{t("common.back")}</Button>}
        <Button onClick={onClose}>{t("common.cancel")}</Button>
        <Button variant="primary" type="submit" form="vnt-clone-form" disabled={!nextEnabled || starting}>
          {step === "mode" ? t("clone.title") : t("common.next")}
        </Button>
      </>
    );
  }

  return (
    <DialogFrame open onOpenChange={(o) => { if (!o) { void tracker.cancelAndDetach(); onClose(); } }} size="lg" busy={busy}
      title={t("clone.title")} trailing={trailing && <span className="vnt-home-muted">{trailing}</span>}
      description={step === "source" ? t("intake.cloneDescription") : undefined} hiddenDescription={t("intake.cloneDescription")}
      footer={footer} onCloseAutoFocus={onCloseAutoFocus}>
      <form id="vnt-clone-form" className="vnt-intake-stack" onSubmit={next}>
        {step === "source" && (
          <>
            <fieldset className="vnt-intake-choices">
              <legend className="vnt-visually-hidden">{t("clone.sourceType")}</legend>
              {(["provider", "url"] as const).map((kind) => (
                <label key={kind} className={cx("vnt-intake-choice", source === kind && "vnt-intake-choice-chosen")}>
                  <input type="radio" name="vnt-clone-source" checked={source === kind} onChange={() => chooseSource(kind)} />
                  <span>{t(kind === "provider" ? "intake.browseProviders" : "clone.urlSource")}</span>
                </label>
              ))}
            </fieldset>
            {source === "provider" ? (
              <CloneProviderSource usable={usable} connectionsError={connectionsError} connectionId={shownConnection} read={providerRead} url={c.url}
                onManage={() => manageProviderConnections(onClose)}
                onConnection={(id) => { setConnectionId(id); setFromProvider(null); set({ url: "", folderName: "" }); }}
                onRepository={(repository) => { setFromProvider(repository); set({ url: cloneAddressOf(repository), folderName: repository.name }); }} />
            ) : (
              <Field label={t("clone.sourceUrl")} hint={t(`intake.transport.${transport}`)}>
                {(id, d) => <TextInput id={id} aria-describedby={d} value={c.url} className="vnt-mono" autoFocus
                  placeholder="git@example.com:team/project.git" onChange={(e) => set({ url: e.target.value })} />}
              </Field>
            )}
            {source === "provider" && c.url !== "" && <p className="vnt-home-muted">{t(`intake.transport.${transport}`)}</p>}
          </>
        )}
        {step === "destination" && (
          <>
            <Field label={t("clone.destination")} error={pickerError}
              hint={c.destination.trim() === "" ? undefined : destinationValid ? t("intake.destinationValid") : t("clone.validateBad")}>
              {(id, d) => (
                <div className="vnt-intake-row">
                  <TextInput id={id} aria-describedby={d} value={c.destination} className="vnt-mono" placeholder="~/dev/repository" autoFocus
                    onChange={(e) => { setPickerError(null); set({ destination: e.target.value }); }} />
                  <Button type="button" aria-label={t("clone.browseDestination")} loading={picker.picking === "destination"}
                    onClick={() => void browse()}>{t("common.browse")}</Button>
                </div>
              )}
            </Field>
            <Field label={t("intake.folderName")} hint={t("intake.folderNameHint")}>
              {(id, d) => <TextInput id={id} aria-describedby={d} value={c.folderName} className="vnt-mono" placeholder={derived}
                onChange={(e) => set({ folderName: e.target.value })} />}
            </Field>
            <p className="vnt-home-muted">{t("intake.willBeCreatedAt")} <span className="vnt-mono">{clonePreviewPath(c)}</span></p>
          </>
        )}
        {step === "mode" && (
          <>
            {error && <Callout tone="danger"><span className="vnt-intake-error">{error}</span></Callout>}
            <fieldset className="vnt-intake-choices">
              <legend className="vnt-home-group-title">{t("clone.modeTitle")}</legend>
              {MODES.map((m) => (
                <label key={m.mode} className={cx("vnt-intake-choice", c.mode === m.mode && "vnt-intake-choice-chosen")}>
                  <input type="radio" name="vnt-clone-mode" checked={c.mode === m.mode} onChange={() => set({ mode: m.mode })} />
                  <span>
                    <strong>{t(m.title)}</strong> {m.mode === "full" && <Badge tone="accent">{t("common.recommended")}</Badge>}
                    <br /><span className="vnt-home-muted">{t(m.body)}</span>
                  </span>
                </label>
              ))}
            </fieldset>
            <div>
              <h3 className="vnt-home-group-title">{t("intake.tradeOffs")}</h3>
              <p className="vnt-home-muted">{MODES.find((m) => m.mode === c.mode)?.tradeOff}</p>
            </div>
            <label className="vnt-intake-row">
              <Checkbox checked={c.lfs} disabled={c.lfsCapability !== "available"} onCheckedChange={(v) => set({ lfs: v === true })}
                aria-label={t("intake.fetchLfs")} />
              <span>{t("intake.fetchLfs")}</span>
            </label>
            <p className="vnt-home-muted">{lfsReason ? t("intake.lfsCheckFailed", { reason: lfsReason }) : t(LFS_LINES[c.lfsCapability])}</p>
            <label className="vnt-intake-row">
              <Checkbox checked={c.submodules} onCheckedChange={(v) => set({ submodules: v === true })} aria-label={t("intake.submodules")} />
              <span>{t("intake.submodules")}</span>
            </label>
            {c.mode === "shallow" && (
              <Field label={t("intake.depth")}>
                {(id) => <TextInput id={id} value={c.depth} inputMode="numeric" onChange={(e) => set({ depth: e.target.value.replace(/\D/g, "") })} />}
              </Field>
            )}
            {c.mode === "sparse" && (
              <Field label={t("intake.sparsePaths")}>
                {(id) => <TextInput id={id} value={c.sparsePaths} placeholder="apps/desktop, packages/ui" onChange={(e) => set({ sparsePaths: e.target.value })} />}
              </Field>
            )}
            <div>
              <h3 className="vnt-home-group-title">{t("common.exactCommand")}</h3>
              <pre className="vnt-intake-command" aria-label={t("common.exactCommand")}>{command}</pre>
              {!request.lfs && <p className="vnt-home-note">{t("intake.lfsSkipNote")}</p>}
            </div>
          </>
        )}
        {step === "cloning" && (
          <>
            <p className="vnt-intake-row" role="status"><Loader2 aria-hidden="true" className="vnt-icon-sm vnt-op-spin" />{t("clone.cloning")}</p>
            <ol className="vnt-intake-list" aria-label={t("intake.phases")}>
              {phaseStates(phase, c).map((p) => (
                <li key={p.key} className={`vnt-intake-phase-${p.state}`} data-state={p.state}>
                  {p.label} {p.state === "skipped" && <Badge tone="neutral">{t("intake.skipped")}</Badge>}
                </li>
              ))}
            </ol>
            <div className="vnt-home-op-progress">
              <progress max={100} value={percent} aria-label={t("clone.cloning")} /><span>{percent}%</span>
            </div>
            <pre className="vnt-intake-command vnt-intake-log" data-native-context-menu="true" aria-label={t("intake.cloneLog")}>{log.join("\n")}</pre>
          </>
        )}
        {step === "done" && (
          <>
            <Callout tone="success">{t("intake.cloneComplete")}</Callout>
            <h3 className="vnt-home-group-title">{t("intake.validation")}</h3>
            <ul className="vnt-intake-list" aria-label={t("intake.validation")}>
              <ValidationRow label={t("intake.refsVerified")} met={!!newStatus}
                detail={newStatus ? (newStatus.head.kind === "branch" ? newStatus.head.ref ?? "" : (newStatus.headOid ?? "").slice(0, 8)) : ""} />
              <ValidationRow label={t("intake.checkedOut")} met={!!newStatus?.headOid} detail={(newStatus?.headOid ?? "").slice(0, 8)} />
              <ValidationRow label={t("intake.defaultBranchDetected")} met={!!newRepository} detail={newRepository?.displayName ?? ""} />
              {newStatus && newStatus.submodules.length > 0 && (
                <ValidationRow label={t("intake.submodulesInitialized")} met={c.submodules} detail={String(newStatus.submodules.length)} />
              )}
            </ul>
          </>
        )}
      </form>
    </DialogFrame>
  );
}

