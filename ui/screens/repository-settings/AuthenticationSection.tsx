// Authentication: how Git reaches each remote of the repository (its URL, host and what Git
// uses to authenticate), the last access check, and a live test one remote at a time.
import { CircleCheck, TriangleAlert } from "lucide-react";
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { RemoteAccessCheck, Repository, RepositoryAuthDiagnostics } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore } from "../../stores";
import { Paged } from "../doctor/Paged";
import { authCardStatus, gitWillUse, lastCheck, urlHost, type AuthCardStatus } from "./repositorySettings";

const STATUS_KEYS: Readonly<Record<AuthCardStatus, string>> = {
  ready: "repoSettings.authReady", unavailable: "repoSettings.authUnavailable", untested: "repoSettings.authUnknown",
};

export function AuthenticationSection({ repository }: { repository: Repository }) {
  const t = useText();
  const client = useCoreClient();
  const id = repository.id;
  const [diagnostics, setDiagnostics] = useState<RepositoryAuthDiagnostics | null>(null);
  const [readError, setReadError] = useState<unknown>(null);
  const [attempt, setAttempt] = useState(0);
  const [checks, setChecks] = useState<Readonly<Record<string, RemoteAccessCheck>>>({});
  const [errors, setErrors] = useState<Readonly<Record<string, string>>>({});
  const [testing, setTesting] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setReadError(null);
    client.getGitAuthenticationDiagnostics(id).then((value) => { if (current) setDiagnostics(value); },
      (error: unknown) => { if (current) setReadError(error); });
    return () => { current = false; };
  }, [client, id, attempt]);

  const test = async (remote: string) => {
    setTesting(remote);
    setErrors(({ [remote]: _dropped, ...rest }) => rest);
    try {
      const check = await client.testRemoteAccess(id, remote);
      setChecks((old) => ({ ...old, [remote]: check }));
      await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
      setAttempt((n) => n + 1);
    } catch (error) {
      setErrors((old) => ({ ...old, [remote]: errorText(error, t("repoSettings.testFailed")) }));
    } finally {
      setTesting(null);
    }
  };
  const openDoctor = () => {
    const nav = navigationStore.getState();
    nav.closeRepositorySettings();
    nav.navigate({ mode: "doctor", repoId: id, doctorTab: "credentials" });
  };

  let body;
  if (readError && !diagnostics) {
    body = (
      <>
        <Callout tone="danger">{errorText(readError, t("identity.readFailed"))}</Callout>
        <PermissionRecoveryPanel error={readError} onRetry={() => setAttempt((n) => n + 1)} />
      </>
    );
  } else if (!diagnostics) {
    body = <p className="vnt-muted">{t("common.loading")}</p>;
  } else if (diagnostics.remotes.length === 0) {
    body = <p className="vnt-muted">{t("repoSettings.noAuthenticationRemotes")}</p>;
  } else {
    body = (
      <>
        {readError && <Callout tone="danger">{errorText(readError, t("identity.readFailed"))}</Callout>}
        <Paged as="ul" className="vnt-repo-settings-auth-cards" label={t("repoSettings.authentication")} items={diagnostics.remotes} render={(remote) => {
          const check = lastCheck(checks[remote.remote], repository.remotes.find((r) => r.name === remote.remote));
          const status = authCardStatus(check);
          return (
            <li key={remote.remote} className="vnt-repo-settings-auth-card" data-status={status} aria-label={remote.remote}>
              <div className="vnt-repo-settings-card-head">
                <span className="vnt-mono vnt-repo-settings-row-label">{remote.remote}</span>
                <span className="vnt-muted">{remote.protocol.toUpperCase()}</span>
                <span className="vnt-repo-settings-auth-status">{t(STATUS_KEYS[status])}</span>
                <Button size="sm" loading={testing === remote.remote} disabled={testing !== null} onClick={() => void test(remote.remote)}>
                  {t(testing === remote.remote ? "identity.testingConnection" : "identity.testConnection")}
                </Button>
              </div>
              <dl className="vnt-settings-facts">
                <div className="vnt-settings-fact"><dt>{t("repoSettings.authUrl")}</dt><dd className="vnt-mono">{remote.urlRedacted}</dd></div>
                <div className="vnt-settings-fact"><dt>{t("repoSettings.authHost")}</dt><dd className="vnt-mono">{urlHost(remote.urlRedacted) || t("repoSettings.authHostLocal")}</dd></div>
                <div className="vnt-settings-fact"><dt>{t("repoSettings.authMechanism")}</dt><dd>{gitWillUse(remote, t)}</dd></div>
              </dl>
              {check ? (
                <p className="vnt-repo-settings-check">
                  {status === "ready" ? <CircleCheck aria-hidden="true" className="vnt-icon-sm vnt-repo-settings-ok" />
                    : <TriangleAlert aria-hidden="true" className="vnt-icon-sm vnt-repo-settings-warning" />}
                  <span>{check.message || t(STATUS_KEYS[status])}</span>
                </p>
              ) : <p className="vnt-muted">{t("repoSettings.authNotTestedNote")}</p>}
              {errors[remote.remote] && <Callout tone="danger">{errors[remote.remote]}</Callout>}
            </li>
          );
        }} />
      </>
    );
  }
  return (
    <>
      {body}
      <div className="vnt-repo-settings-card-column vnt-repo-settings-block">
        <p className="vnt-repo-settings-row-label">{t("repoSettings.doctorTitle")}</p>
        <p className="vnt-muted">{t("repoSettings.doctorNote")}</p>
        <div className="vnt-repo-settings-actions"><Button size="sm" onClick={openDoctor}>{t("repoSettings.openDoctor")}</Button></div>
      </div>
    </>
  );
}
