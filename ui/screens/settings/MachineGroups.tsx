// SSH & credentials and Signing: the machine's Git authentication and signing identities as read,
// each read failing on its own with a way to read it again.
import { KeyRound, TriangleAlert } from "lucide-react";
import { errorText } from "../../bridge/errors";
import { Badge } from "../../kit/elements/Badge";
import { Callout } from "../../kit/elements/Callout";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { useText } from "../../kit/TextLookup";
import { GroupPage } from "./GroupPage";
import { agentBadge, helperLine, noUsableSigningKey, signingTone, sshRows, useHttpPathText } from "./machineIdentity";
import { useSession, useSessionState } from "./sessionContext";

const READ_FAILED_KEY = "identity.readFailed";

function ReadFailure({ error, onRetry }: { error: unknown; onRetry(): void }) {
  const t = useText();
  return (
    <>
      <Callout tone="danger">{errorText(error, t(READ_FAILED_KEY))}</Callout>
      <PermissionRecoveryPanel error={error} onRetry={onRetry} />
    </>
  );
}

function Facts({ rows }: { rows: readonly [string, string][] }) {
  return (
    <dl className="vnt-settings-facts">
      {rows.map(([name, value]) => (
        <div key={name} className="vnt-settings-fact"><dt>{name}</dt><dd>{value}</dd></div>
      ))}
    </dl>
  );
}

export function CredentialsGroup() {
  const t = useText();
  const session = useSession();
  const diagnostics = useSessionState((s) => s.diagnostics);
  const identityLoading = useSessionState((s) => s.identity.state === "loading");
  return (
    <GroupPage group="credentials">
      <Callout tone="info">{t("identity.systemAuthenticationNote")}</Callout>
      {diagnostics.state === "failed" && <ReadFailure error={diagnostics.error} onRetry={() => { void session.readDiagnostics(); }} />}
      {diagnostics.state === "loading" && identityLoading && <p className="vnt-muted" role="status">{t("identity.readingGitConfiguration")}</p>}
      {diagnostics.state === "ready" && (() => {
        const { ssh, https } = diagnostics.value;
        const agent = agentBadge(ssh.availability);
        return (
          <>
            <section className="vnt-settings-card" aria-label={t("identity.sshAgent")}>
              <header className="vnt-settings-card-header">
                <h4 className="vnt-settings-card-name">{t("identity.sshAgent")}</h4>
                <span className="vnt-mono vnt-muted">{ssh.socket}</span>
                <Badge tone={agent.tone}>{t(agent.key)}</Badge>
              </header>
              <Facts rows={sshRows(ssh, t)} />
            </section>
            <section className="vnt-settings-card" aria-label={t("identity.httpsHelpers")}>
              <header className="vnt-settings-card-header">
                <h4 className="vnt-settings-card-name">{t("identity.httpsHelpers")}</h4>
                {https.helpers.length > 0
                  ? <Badge tone="success">{t("identity.helpersConfigured", { count: https.helpers.length })}</Badge>
                  : <Badge tone="neutral">{t("identity.noHelper")}</Badge>}
              </header>
              <ul className="vnt-settings-helpers">
                {https.helpers.map((helper) => (
                  <li key={helper.name}><span className="vnt-mono">{helper.name}</span><span className="vnt-muted">{helperLine(helper, t)}</span></li>
                ))}
              </ul>
              <Facts rows={[[t("identity.hostSpecificRulesLabel"), String(https.hostSpecificRules)],
                [t("identity.useHttpPath"), useHttpPathText(https.useHttpPath, t)]]} />
            </section>
          </>
        );
      })()}
      <p className="vnt-muted vnt-settings-hint">{t("identity.providerBoundary")}</p>
    </GroupPage>
  );
}

export function SigningGroup() {
  const t = useText();
  const session = useSession();
  const identity = useSessionState((s) => s.identity);
  return (
    <GroupPage group="signing">
      {identity.state === "failed" && <ReadFailure error={identity.error} onRetry={() => { void session.readIdentity(); }} />}
      {identity.state === "loading" && <p className="vnt-muted" role="status">{t("identity.readingGitConfiguration")}</p>}
      {identity.state === "ready" && (() => {
        const signing = identity.value.signing;
        return (
          <>
            {signing.length === 0 && <p className="vnt-settings-hint">{t("identity.noSigningIdentitiesFound")}</p>}
            {noUsableSigningKey(signing) && (
              <Callout tone="warning" title={t("identity.noSigningKeyTitle")}>{t("identity.noSigningKeyBody")}</Callout>
            )}
            {signing.length > 0 && (
              <table className="vnt-settings-table" aria-label={t("identity.detectedSigningIdentities")}>
                <caption className="vnt-settings-section-title">{t("identity.detectedSigningIdentities")}</caption>
                <thead><tr>
                  <th scope="col">{t("identity.signingLabel")}</th><th scope="col">{t("identity.signingKey")}</th>
                  <th scope="col">{t("identity.signingKind")}</th><th scope="col">{t("identity.usedBy")}</th>
                  <th scope="col">{t("identity.signingState")}</th>
                </tr></thead>
                <tbody>
                  {signing.map((entry) => (
                    <tr key={entry.id}>
                      <td><KeyRound aria-hidden="true" className="vnt-icon-xs" /> {entry.label}</td>
                      <td className="vnt-mono">{entry.keyIdShort}</td>
                      <td>{entry.kind.toUpperCase()}</td>
                      <td>{entry.usedByProfileIds.length}</td>
                      <td><Badge tone={signingTone(entry.state)}
                        icon={signingTone(entry.state) === "warning" ? <TriangleAlert aria-hidden="true" className="vnt-icon-xs" /> : undefined}>
                        {entry.state}</Badge></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </>
        );
      })()}
    </GroupPage>
  );
}
