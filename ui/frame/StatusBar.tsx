// The status bar: the Git runtime, the local core, the active repository's monitoring switch,
// flight recorder and checkpoints, and the expert layer switch.
import { useEffect, useState } from "react";
import { errorText } from "../bridge/errors";
import type { EnvironmentReport } from "../bridge/records";
import { appDataStore, checkpointCount, navigationStore, safeModeState, useActiveRepository, useAppData, useNavigation } from "../stores";
import { Tooltip } from "../kit/primitives/Tooltip";
import { Switch } from "../kit/primitives/Switch";
import { useCoreClient } from "../kit/StartGate";
import { flightTexts, gitVersionText, monitoringState, monitoringTexts, nextFlightPoll } from "./statusTexts";
import { useText } from "../kit/TextLookup";

type EnvironmentRead = { state: "loading" } | { state: "read"; report: EnvironmentReport } | { state: "failed"; reason: string };

export function StatusBar() {
  const t = useText();
  const client = useCoreClient();
  const [environment, setEnvironment] = useState<EnvironmentRead>({ state: "loading" });
  useEffect(() => {
    client.getEnvironment().then((report) => setEnvironment({ state: "read", report }),
      (error: unknown) => setEnvironment({ state: "failed", reason: errorText(error) }));
  }, [client]);
  const version = environment.state === "read" ? gitVersionText(environment.report) : "Unknown";
  const versionTooltip = environment.state === "failed" ? environment.reason : t("shell.gitRuntime", { version });

  const active = useActiveRepository();
  const activeId = active?.id ?? "";
  const checkpoints = useAppData((s) => checkpointCount(s, activeId));
  const listRead = useAppData((s) => !!s.capsulesReadByRepo[activeId]);
  useEffect(() => {
    if (activeId && !listRead) void appDataStore.getState().loadCapsules(client, activeId);
  }, [client, activeId, listRead]);
  const safeMode = useAppData((s) => safeModeState(s, activeId));
  const healthError = useAppData((s) => s.capsulesReadByRepo[activeId]?.error ?? null);
  const catalogueError = useAppData((s) => s.catalogueError);
  const expert = useNavigation((s) => s.expertMode);
  // Unread or failed, the report says nothing: no count and no Safe Mode state are made up.
  const checkpointText = checkpoints === null ? t("shell.checkpointsUnknown") : t("shell.checkpoints", { count: checkpoints });
  const checkpointHint = checkpoints !== null ? checkpointText
    : healthError ? t("shell.checkpointsUnknownHint", { reason: healthError }) : t("shell.checkpointsUnread");
  return (
    <footer className="vnt-statusbar" aria-label={t("shell.statusBar")}>
      <Tooltip content={versionTooltip}><span className="vnt-status-item" tabIndex={0}>git {version}</span></Tooltip>
      <Tooltip content={t("shell.localCoreHint")}><span className="vnt-status-item" tabIndex={0}>{t("shell.localCore")}</span></Tooltip>
      {active && active.type !== "bare" && <MonitoringSwitch repositoryId={active.id} enabled={active.monitoringEnabled} />}
      {active && <FlightIndicator repositoryId={active.id} monitoring={active.monitoringEnabled} />}
      {active && (
        <Tooltip content={checkpointHint}>
          <span className="vnt-status-item" tabIndex={0}>{checkpointText}</span>
        </Tooltip>
      )}
      <span className="vnt-statusbar-gap" />
      {catalogueError && (
        <span className="vnt-status-item vnt-status-warning" role="alert">{t("shell.catalogueRereadFailed", { reason: catalogueError })}</span>
      )}
      {active && safeMode === "on" && <span className="vnt-status-item vnt-status-warning">{t("health.safeMode")}</span>}
      {active && safeMode === "unknown" && (
        <Tooltip content={t("work.surface.safeMode.unknown")}>
          <span className="vnt-status-item vnt-status-warning" tabIndex={0}>{t("health.safeModeUnknown")}</span>
        </Tooltip>
      )}
      <label className="vnt-status-item vnt-status-switch">
        <Switch checked={expert} onCheckedChange={() => navigationStore.getState().toggleExpertMode()} aria-label={t("shell.expertMode")} />
        <span aria-hidden="true">{t("shell.expertMode")}</span>
      </label>
    </footer>
  );
}

function MonitoringSwitch({ repositoryId, enabled }: { repositoryId: string; enabled: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const flight = useAppData((s) => s.flightStateByRepo[repositoryId]);
  const readError = useAppData((s) => s.flightStateReadByRepo[repositoryId]?.error ?? null);
  const [busy, setBusy] = useState(false);
  const state = monitoringState(enabled, flight, readError);
  const texts = monitoringTexts(state, flight, t, readError);
  const flip = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await client.setRepositoryMonitoring(repositoryId, !enabled);
      const data = appDataStore.getState();
      await data.reloadCatalogue(client, repositoryId);
      await data.loadFlightRecorderState(client, repositoryId);
    } catch {
      // The switch shows what the catalogue says, whatever happened.
    } finally {
      setBusy(false);
    }
  };
  return (
    <Tooltip content={texts.tooltip}>
      <button type="button" role="switch" aria-checked={enabled} aria-busy={busy || undefined}
        className={`vnt-status-item vnt-status-button vnt-monitoring-${state}`} onClick={() => void flip()}>
        {texts.label}
      </button>
    </Tooltip>
  );
}

function FlightIndicator({ repositoryId, monitoring }: { repositoryId: string; monitoring: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const flight = useAppData((s) => s.flightStateByRepo[repositoryId]);
  const readFailed = useAppData((s) => !!s.flightStateReadByRepo[repositoryId]?.error);
  const [failures, setFailures] = useState(0);
  const [polls, setPolls] = useState(0);

  useEffect(() => {
    setFailures(0);
    appDataStore.getState().loadFlightRecorderState(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId]);

  useEffect(() => {
    const next = nextFlightPoll(monitoring, flight, failures, readFailed);
    if (next.delayMs === null) {
      if (failures !== 0) setFailures(0);
      return;
    }
    const timer = setTimeout(() => {
      setFailures(next.failures);
      setPolls((n) => n + 1);
      appDataStore.getState().loadFlightRecorderState(client, repositoryId).catch(() => undefined);
    }, next.delayMs);
    return () => clearTimeout(timer);
  }, [client, repositoryId, monitoring, flight, failures, polls, readFailed]);

  const texts = flightTexts(flight, t);
  return (
    <Tooltip content={texts.tooltip}>
      <span className="vnt-status-item vnt-flight" tabIndex={0}>
        {texts.recording && <span className="vnt-flight-dot" aria-hidden="true" />}
        {texts.label}
      </span>
    </Tooltip>
  );
}
