// Credentials and remotes: each remote's reachability with a live access test, and this
// machine's credentials and signing identities as metadata only.
import { KeyRound, KeySquare, Lock, Terminal, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import type { IdentitySnapshot, RemoteAccessCheck, RemoteInfo } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, SectionHeader } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, useAppData } from "../../stores";
import { formatRelativeTime } from "../../text";
import { SurfaceSkeleton, SurfaceFrame, useSurface, type Surface } from "./Surface";
import {
  CREDENTIAL_TONES, SIGNING_TONES, credentialList, lastCheck, remoteBadge, remoteReachable, stripHeads, usedByNames,
} from "./upkeep";

const KIND_ICONS: Readonly<Record<string, LucideIcon>> = { "ssh-key": KeySquare, "https-token": KeyRound, "credential-helper": Lock, "ssh-agent": Terminal };

export function CredentialsTab({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === repositoryId));
  const identity = useSurface(() => client.getIdentitySnapshot(), "identity");
  const [checks, setChecks] = useState<Readonly<Record<string, RemoteAccessCheck>>>({});
  const [errors, setErrors] = useState<Readonly<Record<string, string>>>({});
  const [testing, setTesting] = useState<string | null>(null);

  const test = async (remote: string) => {
    setTesting(remote);
    setErrors(({ [remote]: _dropped, ...rest }) => rest);
    try {
      const check = await client.testRemoteAccess(repositoryId, remote);
      setChecks((c) => ({ ...c, [remote]: check }));
      await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
    } catch (error) {
      setErrors((e) => ({ ...e, [remote]: errorText(error, t("doctor.surface.credentials.testFailed")) }));
    } finally {
      setTesting(null);
    }
  };
  const remotes = repository?.remotes ?? [];
  return (
    <SurfaceFrame label={t("doctor.credentials")}>
      <Callout tone="info">{t("identity.separateNote")} {t("doctor.surface.credentials.secretsNote")}</Callout>
      <section aria-label={t("doctor.surface.credentials.remotes")}>
        <SectionHeader title={t("doctor.surface.credentials.remotes")} count={remotes.length} />
        <ul className="vnt-doctor-cards">
          {remotes.map((remote) => (
            <RemoteCard key={remote.name} remote={remote} own={checks[remote.name]} error={errors[remote.name]}
              testing={testing === remote.name} locked={testing !== null} onTest={() => void test(remote.name)} />
          ))}
        </ul>
      </section>
      <Credentials identity={identity} />
      <Signing identity={identity} />
    </SurfaceFrame>
  );
}

function RemoteCard({ remote, own, error, testing, locked, onTest }: {
  remote: RemoteInfo; own: RemoteAccessCheck | undefined; error: string | undefined; testing: boolean; locked: boolean; onTest(): void;
}) {
  const t = useText();
  const reachable = remoteReachable(remote, own);
  const badge = remoteBadge(remote, own);
  const check = lastCheck(remote, own);
  const branch = own?.defaultBranch ?? remote.defaultBranch;
  return (
    <li className="vnt-doctor-card" aria-label={remote.name}>
      <div className="vnt-doctor-card-head">
        <h3 className="vnt-doctor-card-title">{remote.name}</h3>
        {remote.protocol && <Badge tone="outline" className="vnt-mono">{remote.protocol}</Badge>}
        {reachable !== null && (
          <span className={`vnt-doctor-reach ${reachable ? "vnt-doctor-check" : "vnt-doctor-cross"}`}>
            <span className="vnt-badge-dot" aria-hidden="true" />
            {t(reachable ? "doctor.surface.credentials.reachable" : "doctor.surface.credentials.unreachable")}
          </span>
        )}
        <Badge tone={badge.tone} className="vnt-doctor-remote-status">{badge.text}</Badge>
      </div>
      {remote.urlRedacted && <p className="vnt-mono vnt-doctor-break">{remote.urlRedacted}</p>}
      {branch && <p className="vnt-muted">{t("doctor.surface.credentials.defaultBranch", { branch: stripHeads(branch) })}</p>}
      {check?.message && <Callout tone={check.reachable ? "success" : "warning"}>{check.message}</Callout>}
      {error && <Callout tone="danger">{error}</Callout>}
      <div>
        <Button size="sm" loading={testing} disabled={locked && !testing} onClick={onTest}>
          {t(testing ? "doctor.surface.credentials.testingRemote" : "doctor.surface.credentials.testRemote")}</Button>
      </div>
    </li>
  );
}

function Credentials({ identity }: { identity: Surface<IdentitySnapshot> }) {
  const t = useText();
  const list = identity.data ? credentialList(identity.data.credentials) : null;
  let body;
  if (identity.error) body = <Callout tone="danger">{identity.error}</Callout>;
  else if (!list) body = <SurfaceSkeleton rows={2} />;
  else if (!list.agent && list.others.length === 0) body = <p className="vnt-muted">{t("doctor.surface.credentials.noCredentialsFound")}</p>;
  else {
    body = (
      <ul className="vnt-doctor-cards">
        {list.agent && (
          <li className="vnt-doctor-card vnt-doctor-row" aria-label={list.agent.label}>
            <Terminal aria-hidden="true" className="vnt-icon-sm vnt-muted" />
            <span className="vnt-doctor-grow">{list.agent.label} <span className="vnt-mono vnt-muted">{list.agent.target}</span></span>
            <Badge tone={CREDENTIAL_TONES[list.agent.state] ?? "neutral"}>{list.agent.state}</Badge>
          </li>
        )}
        {list.others.map((credential) => {
          const Icon = KIND_ICONS[credential.kind] ?? KeyRound;
          return (
            <li key={credential.id} className="vnt-doctor-card vnt-doctor-row" aria-label={credential.label}>
              <Icon aria-hidden="true" className="vnt-icon-sm vnt-muted" />
              <span className="vnt-doctor-grow">{credential.label} <span className="vnt-mono vnt-muted">{credential.target}</span></span>
              <span className="vnt-muted">{credential.lastTestedAt
                ? t("doctor.surface.credentials.lastTested", { time: formatRelativeTime(credential.lastTestedAt, t) })
                : t("doctor.surface.credentials.neverTested")}</span>
              <Badge tone={CREDENTIAL_TONES[credential.state] ?? "neutral"}>{credential.state}</Badge>
            </li>
          );
        })}
      </ul>
    );
  }
  return (
    <section aria-label={t("doctor.surface.credentials.credentialsSection")}>
      <SectionHeader title={t("doctor.surface.credentials.credentialsSection")} count={list?.others.length} />
      {body}
    </section>
  );
}

function Signing({ identity }: { identity: Surface<IdentitySnapshot> }) {
  const t = useText();
  const signing = identity.data?.signing;
  let body;
  if (identity.error) body = <Callout tone="danger">{identity.error}</Callout>;
  else if (!signing) body = <SurfaceSkeleton rows={1} />;
  else if (signing.length === 0) body = <p className="vnt-muted">{t("doctor.surface.credentials.noSigningFound")}</p>;
  else {
    const profiles = identity.data?.profiles ?? [];
    body = (
      <ul className="vnt-doctor-cards">
        {signing.map((key) => {
          const names = usedByNames(key, profiles);
          return (
            <li key={key.id} className="vnt-doctor-card" aria-label={key.label}>
              <div className="vnt-doctor-card-head">
                <span className="vnt-doctor-strong vnt-doctor-grow">{key.label}</span>
                <Badge tone="outline" className="vnt-mono">{key.kind.toUpperCase()}</Badge>
                <span className="vnt-mono">{key.keyIdShort}</span>
                <Badge tone={SIGNING_TONES[key.state] ?? "neutral"}>{key.state}</Badge>
              </div>
              <p className="vnt-muted">{names ? t("doctor.surface.credentials.usedBy", { names }) : t("doctor.surface.credentials.unused")}</p>
            </li>
          );
        })}
      </ul>
    );
  }
  return (
    <section aria-label={t("doctor.surface.credentials.signingSection")}>
      <SectionHeader title={t("doctor.surface.credentials.signingSection")} count={signing?.length} />
      {body}
    </section>
  );
}
