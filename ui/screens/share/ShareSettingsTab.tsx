// A share's Settings tab: its name, availability (pause and resume), its mode (allowing pushes
// once authority is proven again and CI acknowledged, where accepted pushes go, read-only),
// the provider account its source is read through, and its end: "Stop sharing" after typing
// its name, then retiring it. Every change is handed to the detail's confirmation.
import { useState } from "react";
import type { ShareDetail } from "../../bridge/records";
import { useAppData } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isSignedIn } from "../account/account";
import { branchShortName, isTerminalShare } from "./list";
import type { ShareDetailTabProps } from "./detailTabProps";
import type { ShareConfirmationRequest } from "./protocol";
import {
  allowPushesConfirmation, allowPushesHelp, availabilityConfirmation, availabilityNote, grantedAttempt, modeNote, pushAuthorityBinding,
  pushTargetConfirmation, readOnlyConfirmation, rebindConfirmation, renameConfirmation, retireConfirmation, revokeConfirmation,
  settingsAuthoritySupported, settingsControls, shareSourceLink, sourceHelp, type PushAuthority,
} from "./settings";
import { startSettingsAuthority } from "./settingsAuthority";

const NO_LINKS: never[] = [];

export interface ShareSettingsTabProps {
  accountId: string;
  orgId: string;
  repositoryId: string;
  detail: ShareDetail;
  confirm(request: ShareConfirmationRequest): void;
}

// The tab as the detail's tab table shows it.
export function ShareSettingsPanel({ accountId, orgId, repositoryId, detail, confirm }: ShareDetailTabProps) {
  return <ShareSettingsTab accountId={accountId} orgId={orgId} repositoryId={repositoryId} detail={detail} confirm={confirm} />;
}

export function ShareSettingsTab({ accountId, orgId, repositoryId, detail, confirm }: ShareSettingsTabProps) {
  const t = useText();
  const client = useCoreClient();
  const signedIn = useAppData((s) => isSignedIn(s.account));
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]) ?? NO_LINKS;
  const connections = useAppData((s) => s.providerConnections);
  const [name, setName] = useState(detail.name);
  const [push, setPush] = useState<PushAuthority>({ status: "idle" });
  const [reconnect, setReconnect] = useState<{ status: "idle" | "starting" } | { status: "failed"; message: string }>({ status: "idle" });

  const source = shareSourceLink(links, connections, detail.providerRepositoryId);
  const supported = settingsAuthoritySupported(source);
  const binding = source?.connection ? pushAuthorityBinding(detail.providerRepositoryId, source.connection.origin ?? "") : null;
  const pushAttempt = grantedAttempt(push, binding);
  const controls = settingsControls(detail, { source, supported, authorityStarting: push.status === "starting", pushAttempt,
    reconnectStarting: reconnect.status === "starting", nameDraft: name });
  const terminal = isTerminalShare(detail);
  const creating = detail.status === "creating";
  const branch = branchShortName(detail.sourceBranch);
  const authorityContext = { creating, source, supported, signedIn };
  const authorityInput = (mode: "read-only" | "pr-bridge", prefix: "share-authority" | "share-rebind-authority", notUsable: string) =>
    ({ accountId, orgId, repositoryId, source: source!, mode, prefix, signedIn, notUsable, linkUnproven: t("share.wizard.authorityLinkUnproven") });

  const confirmAuthority = async () => {
    if (!source) return;
    if (signedIn) setPush({ status: "starting" });
    const outcome = await startSettingsAuthority(client, authorityInput("pr-bridge", "share-authority", t("share.detail.settingsModeAuthorityFailed")));
    if (outcome.kind === "usable") {
      setPush({ status: "granted", attemptId: outcome.attempt.attemptId, binding: pushAuthorityBinding(detail.providerRepositoryId, outcome.origin) });
    } else if (outcome.kind === "failed") setPush({ status: "failed", message: outcome.message });
    else setPush({ status: "idle" });
  };

  const reconnectSource = async () => {
    if (!source) return;
    if (signedIn) setReconnect({ status: "starting" });
    const mode = detail.mode === "read-only" ? "read-only" : "pr-bridge";
    const outcome = await startSettingsAuthority(client, authorityInput(mode, "share-rebind-authority", t("share.opaqueRebindFailed")));
    if (outcome.kind === "failed") {
      setReconnect({ status: "failed", message: outcome.message });
      return;
    }
    setReconnect({ status: "idle" });
    if (outcome.kind === "usable") confirm(rebindConfirmation(client, orgId, detail, outcome.attempt.attemptId, t));
  };

  return (
    <div className="vnt-share-settings">
      <section className="vnt-share-section" aria-labelledby="vnt-share-settings-name">
        <h3 id="vnt-share-settings-name" className="vnt-share-section-title">{t("share.detail.settingsNameLabel")}</h3>
        <p id="vnt-share-settings-name-help" className="vnt-share-note">{t("share.detail.settingsNameHelp")}</p>
        <div className="vnt-share-activity-line">
          <TextInput aria-labelledby="vnt-share-settings-name" aria-describedby="vnt-share-settings-name-help" value={name} disabled={terminal}
            autoComplete="off" spellCheck={false} onChange={(event) => setName(event.target.value)}
            onKeyDown={(event) => { if (event.key === "Enter" && controls.rename) confirm(renameConfirmation(client, orgId, detail, name, t)); }} />
          <Button disabled={!controls.rename} onClick={() => confirm(renameConfirmation(client, orgId, detail, name, t))}>{t("common.rename")}</Button>
        </div>
      </section>

      <section className="vnt-share-section" aria-labelledby="vnt-share-settings-availability">
        <h3 id="vnt-share-settings-availability" className="vnt-share-section-title">{t("share.detail.settingsAvailability")}</h3>
        <p className="vnt-share-note">{availabilityNote(detail, t)}</p>
        <Button disabled={!controls.pause} onClick={() => confirm(availabilityConfirmation(client, orgId, detail, t))}>
          {t(detail.status === "paused" ? "share.detail.settingsResume" : "share.detail.settingsPause")}
        </Button>
      </section>

      <section className="vnt-share-section" aria-labelledby="vnt-share-settings-mode">
        <h3 id="vnt-share-settings-mode" className="vnt-share-section-title">{t("share.detail.settingsModeLabel")}</h3>
        <p className="vnt-share-note">{modeNote(detail, t)}</p>
        {detail.mode === "read-only" && (
          <>
            <p className="vnt-share-note">{allowPushesHelp(authorityContext, t)}</p>
            <div className="vnt-share-activity-line">
              <Button disabled={!controls.authorityStart} loading={push.status === "starting"} onClick={() => void confirmAuthority()}>
                {t(pushAttempt ? "share.wizard.authorityAgain" : "share.detail.settingsModeAuthorityStart")}
              </Button>
              {pushAttempt && <Badge tone="success">{t("share.detail.settingsModeAuthorityGranted")}</Badge>}
              {push.status === "starting" && <span className="vnt-share-status" role="status">{t("share.detail.settingsModeAuthorityWaiting")}</span>}
              <Button variant="primary" disabled={!controls.allowPushes}
                onClick={() => pushAttempt && confirm(allowPushesConfirmation(client, orgId, detail, pushAttempt, t))}>
                {t("share.detail.settingsModeApply")}
              </Button>
            </div>
            {push.status === "failed" && <Callout tone="danger">{push.message}</Callout>}
          </>
        )}
        {detail.mode === "pr-bridge" && (
          <>
            <h4 className="vnt-share-subheading">{t("share.detail.settingsPushTargetLabel")}</h4>
            <p className="vnt-share-note">
              {t(detail.recipientPushTarget === "direct" ? "share.detail.settingsPushTargetDirect" : "share.detail.settingsPushTargetPullRequest", { branch })}
            </p>
            <div className="vnt-share-activity-line">
              <Button disabled={!controls.pushTarget} onClick={() => confirm(pushTargetConfirmation(client, orgId, detail, t))}>
                {detail.recipientPushTarget === "direct" ? t("share.detail.settingsPushTargetUsePullRequests")
                  : t("share.detail.settingsPushTargetUseDirect", { branch })}
              </Button>
              <Button disabled={!controls.makeReadOnly} onClick={() => confirm(readOnlyConfirmation(client, orgId, detail, t))}>
                {t("share.detail.settingsModeDowngrade")}
              </Button>
            </div>
          </>
        )}
      </section>

      {!terminal && (
        <section className="vnt-share-section" aria-labelledby="vnt-share-settings-source">
          <h3 id="vnt-share-settings-source" className="vnt-share-section-title">{t("share.detail.settingsSourceLabel")}</h3>
          <p className="vnt-share-note">{sourceHelp(authorityContext, detail.sourceBranch, t)}</p>
          <div className="vnt-share-activity-line">
            <Button variant={detail.sync.pausedReason ? "primary" : "secondary"} disabled={!controls.reconnect}
              loading={reconnect.status === "starting"} onClick={() => void reconnectSource()}>
              {t("share.detail.settingsSourceReconnect")}
            </Button>
            {reconnect.status === "starting" && <span className="vnt-share-status" role="status">{t("share.detail.settingsSourceReconnectWaiting")}</span>}
          </div>
          {reconnect.status === "failed" && <Callout tone="danger">{reconnect.message}</Callout>}
        </section>
      )}

      <section className="vnt-share-section vnt-share-danger-zone" aria-labelledby="vnt-share-settings-revoke">
        <h3 id="vnt-share-settings-revoke" className="vnt-share-section-title">{t("share.detail.settingsRevokeTitle")}</h3>
        <p className="vnt-share-note">{t("share.detail.settingsRevokeHelp")}</p>
        <Button variant="danger" disabled={!controls.revoke} onClick={() => confirm(revokeConfirmation(client, orgId, detail, t))}>
          {t("share.detail.settingsRevoke")}
        </Button>
      </section>

      <details className="vnt-share-details vnt-share-danger-zone">
        <summary>{t("share.detail.settingsDeleteTitle")}</summary>
        <p className="vnt-share-note">{t("share.detail.settingsDeleteHelp")}</p>
        {detail.status === "deleting" && <p className="vnt-share-status" role="status">{t("share.detail.settingsDeleting")}</p>}
        <Button variant="danger" disabled={!controls.retire} onClick={() => confirm(retireConfirmation(client, orgId, detail, t))}>
          {t("share.detail.settingsDelete")}
        </Button>
      </details>
    </div>
  );
}
