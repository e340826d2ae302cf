// A share's People tab: who has access, with which role, until when and through how many
// tokens, and every change to a grant (role, expiry, pause or resume, revocation, a new
// invitation), each handed to the detail's confirmation.
import { TriangleAlert } from "lucide-react";
import { memo, useMemo, useRef, useState } from "react";
import type { ShareGrant } from "../../bridge/records";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { VirtualList } from "../../kit/lists/VirtualList";
import { RowSelect, SelectItem } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatDate, formatDateTime } from "../../text";
import { accessExpiryText } from "./accessExpiry";
import { AccessExpiryField } from "./AccessExpiryField";
import {
  expiryEdit, grantActions, grantCanChange, grantLineKey, grantLines, grantStatusBadge, grantUpdateBody, grantUpdateTexts, recipientName,
  resendTexts, roleSelect, tokenCount, type GrantLine, type GrantRole, type GrantUpdate,
} from "./people";
import type { ShareDetailTabProps } from "./detailTabProps";
import { ShareMutationController } from "./protocol";
import { rowControlKeys } from "./rowControls";

export const GRANT_ROW_HEIGHT = 52;
const GRANT_HEADER_HEIGHT = 32;
const GRANTS_MAX_HEIGHT = 560;

// "Enable contributions…" opens the Settings tab; the add button opens quick share.
export type ShareRecipientsTabProps = Pick<ShareDetailTabProps, "orgId" | "detail" | "readOnly" | "confirm" | "openTab" | "tabAvailable" | "openDialog">;

export function ShareRecipientsTab({ orgId, detail, readOnly, confirm, openTab, tabAvailable, openDialog }: ShareRecipientsTabProps) {
  const t = useText();
  const client = useCoreClient();
  const [edited, setEdited] = useState<Readonly<Record<string, string>>>({});
  const [openTokens, setOpenTokens] = useState<ReadonlySet<string>>(new Set());

  const update = (grant: ShareGrant, change: GrantUpdate) => confirm({
    ...grantUpdateTexts(change, grant.recipient.email, t, (time) => formatDate(time)),
    controller: new ShareMutationController((requestId) => ({ requestId, ...grantUpdateBody(grant.id, change) }),
      (intent) => client.previewShareGrantUpdate(orgId, detail.id, intent), (request) => client.updateShareGrant(orgId, detail.id, request)),
  });
  const resend = (grant: ShareGrant) => confirm({
    ...resendTexts(grant.recipient.email, t),
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewShareInvitationResend(orgId, detail.id, grant.id, intent),
      (request) => client.resendShareInvitation(orgId, detail.id, grant.id, request)),
  });
  const applyExpiry = (grant: ShareGrant) => {
    const edit = expiryEdit(grant.expiresAt, edited[grant.id] ?? accessExpiryText(grant.expiresAt));
    if (edit.kind === "unchanged" || edit.kind === "unreadable") return;
    update(grant, { kind: "expiry", edit });
  };
  const toggleTokens = (id: string) => setOpenTokens((open) => {
    const next = new Set(open);
    if (!next.delete(id)) next.add(id);
    return next;
  });

  // One object for every row, calling this render's handlers, so that a row whose own props are
  // unchanged is not drawn again as the list scrolls.
  const handlers: GrantRowActions = {
    toggleTokens, applyExpiry, resend,
    editExpiry: (grant, text) => setEdited((all) => ({ ...all, [grant.id]: text })),
    role: (grant, role) => update(grant, { kind: "role", role }),
    act: (grant, kind) => update(grant, { kind }),
  };
  const latest = useRef(handlers);
  latest.current = handlers;
  const actions = useMemo<GrantRowActions>(() => ({
    toggleTokens: (id) => latest.current.toggleTokens(id),
    applyExpiry: (grant) => latest.current.applyExpiry(grant),
    resend: (grant) => latest.current.resend(grant),
    editExpiry: (grant, text) => latest.current.editExpiry(grant, text),
    role: (grant, role) => latest.current.role(grant, role),
    act: (grant, kind) => latest.current.act(grant, kind),
  }), []);

  const lines = useMemo(() => grantLines(detail.grants, openTokens), [detail.grants, openTokens]);
  const bridge = detail.mode === "pr-bridge";
  return (
    <div className="vnt-share-people-tab">
      {!readOnly && detail.mode === "read-only" && (
        <Callout tone="info" className="vnt-share-band">
          <span>{t("share.recipients.viewOnlyShare")}</span>
          <Button size="sm" onClick={() => openTab("settings")}
            disabledReason={tabAvailable("settings") ? undefined : t(NOT_AVAILABLE_KEY)}>{t("share.recipients.enableContributions")}</Button>
        </Callout>
      )}
      <div className="vnt-share-tab-row">
        <p className="vnt-share-note">{t("share.quickShareHelp")}</p>
        <Button onClick={() => openDialog("quickShare")} disabled={readOnly}>{t("share.rowQuickShare")}</Button>
      </div>
      <h3 className="vnt-share-section-title">{t("share.recipients.heading")}</h3>
      {detail.grants.length === 0 ? (
        <div className="vnt-share-box">
          <p className="vnt-share-section-title">{t("share.recipients.empty")}</p>
          <p className="vnt-share-note">{t("share.recipients.emptyHelp")}</p>
        </div>
      ) : (
        <VirtualList role="table" itemRole="row" ariaLabel={t("share.recipients.tableCaption", { share: detail.name })} className="vnt-share-grants"
          count={lines.length} rowHeight={GRANT_ROW_HEIGHT} maxHeight={GRANTS_MAX_HEIGHT} header={<GrantHeader />} headerHeight={GRANT_HEADER_HEIGHT}
          itemKey={(i) => grantLineKey(lines[i])} onRowKeyDown={rowControlKeys}
          getRowProps={(i) => ({ className: lines[i].kind === "grant" ? "vnt-share-grant-row" : "vnt-share-token-line" })}
          renderRow={(i) => {
            const line = lines[i];
            if (line.kind !== "grant") return <TokenLine line={line} />;
            const { grant } = line;
            return <GrantRow grant={grant} mode={detail.mode} readOnly={readOnly} edited={edited[grant.id]}
              tokensOpen={openTokens.has(grant.id)} actions={actions} />;
          }} />
      )}
      {bridge && (
        <p className="vnt-share-note vnt-share-warning-note">
          <TriangleAlert aria-hidden="true" className="vnt-icon-xs" />{t("share.recipients.writeModeNote")}
        </p>
      )}
    </div>
  );
}

// What a grant's row does, one stable object for every row.
interface GrantRowActions {
  toggleTokens(grantId: string): void;
  editExpiry(grant: ShareGrant, text: string): void;
  applyExpiry(grant: ShareGrant): void;
  role(grant: ShareGrant, role: GrantRole): void;
  resend(grant: ShareGrant): void;
  act(grant: ShareGrant, kind: "pause" | "resume" | "revoke"): void;
}

const GrantRow = memo(function GrantRow({ grant, mode, readOnly, edited, tokensOpen, actions }: {
  grant: ShareGrant; mode: string; readOnly: boolean; edited: string | undefined; tokensOpen: boolean; actions: GrantRowActions;
}) {
  const t = useText();
  const who = recipientName(grant);
  const role = roleSelect(mode, grant, readOnly);
  const badge = grantStatusBadge(grant.status);
  const buttons = grantActions(grant, readOnly);
  const expiryText = edited ?? accessExpiryText(grant.expiresAt);
  const expiryDiffers = expiryText.trim() !== accessExpiryText(grant.expiresAt);
  const count = tokenCount(grant.tokens ?? []);
  return (
    <>
      <div role="cell">
        <span className="vnt-share-recipient-name">{who}</span>
        {grant.recipient.displayName && <span className="vnt-share-note vnt-share-recipient-email">{grant.recipient.email}</span>}
      </div>
      <div role="cell">
        <RowSelect value={role.value} valueText={t(role.value === "write" ? "share.recipients.roleWrite" : "share.recipients.roleRead")}
          label={t("share.recipients.roleFor", { recipient: who })} className="vnt-share-role-select" disabled={role.disabled}
          onValueChange={(next) => { if (next !== role.value) actions.role(grant, next as GrantRole); }}>
          <SelectItem value="read">{t("share.recipients.roleRead")}</SelectItem>
          <SelectItem value="write" disabled={!role.writeSelectable}>{t("share.recipients.roleWrite")}</SelectItem>
        </RowSelect>
      </div>
      <div role="cell"><Badge tone={badge.tone}>{t(badge.key)}</Badge></div>
      <div role="cell">
        <span className="vnt-share-expiry-cell" onKeyDown={(event) => {
          if (event.key === "Enter" && expiryDiffers && (event.target as HTMLElement).tagName === "INPUT") { event.preventDefault(); actions.applyExpiry(grant); }
        }}>
          <AccessExpiryField value={expiryText} onChange={(text) => actions.editExpiry(grant, text)} dateAsText disabled={readOnly || !grantCanChange(grant)}
            accessibleName={t("share.recipients.expiryFor", { recipient: who })} />
          {expiryDiffers && <Button size="sm" variant="primary" onClick={() => actions.applyExpiry(grant)}>{t("common.apply")}</Button>}
        </span>
      </div>
      <div role="cell">{grant.lastAccessAt ? formatDateTime(grant.lastAccessAt) : t("share.recipients.neverUsed")}</div>
      <div role="cell">
        {count.total === 0 ? t("share.recipients.tokenNone") : (
          <Button size="sm" variant="ghost" aria-expanded={tokensOpen} onClick={() => actions.toggleTokens(grant.id)}>
            {t("share.recipients.tokenCount", count)}
          </Button>
        )}
      </div>
      <div role="cell">
        <span className="vnt-share-grant-actions">
          {buttons.resend && <Button size="sm" disabled={buttons.resend.disabled} onClick={() => actions.resend(grant)}>{t("share.recipients.resendInvite")}</Button>}
          {buttons.pauseOrResume && (
            <Button size="sm" disabled={buttons.pauseOrResume.disabled} onClick={() => actions.act(grant, buttons.pauseOrResume!.action)}>
              {t(`share.recipients.${buttons.pauseOrResume.action}`)}
            </Button>
          )}
          {buttons.revoke && <Button size="sm" variant="danger" onClick={() => actions.act(grant, "revoke")}>{t("share.recipients.revoke")}</Button>}
        </span>
      </div>
    </>
  );
});

const COLUMNS = ["colRecipient", "colRole", "colStatus", "colExpires", "colLastAccess", "colTokens", "colActions"];

function GrantHeader() {
  const t = useText();
  return (
    <div role="row" className="vnt-share-grant-row vnt-share-grant-head">
      {COLUMNS.map((key) => <div key={key} role="columnheader">{t(`share.recipients.${key}`)}</div>)}
    </div>
  );
}

// One line of an open token list, across every column.
function TokenLine({ line }: { line: Exclude<GrantLine, { kind: "grant" }> }) {
  const t = useText();
  const who = recipientName(line.grant);
  let content;
  if (line.kind === "tokens-head") {
    content = <><h4 className="vnt-share-section-title">{t("share.recipients.tokensHeading", { recipient: who })}</h4>
      <p className="vnt-share-note">{t("share.recipients.tokenSecretNote")}</p></>;
  } else if (line.kind === "tokens-note") {
    content = <p className="vnt-share-note">{t("share.recipients.tokenRevokeNote")}</p>;
  } else if (line.kind === "token") {
    const { token } = line;
    content = t("share.recipients.tokenRow", {
      label: token.label, created: formatDate(token.createdAt),
      used: token.lastUsedAt ? formatDateTime(token.lastUsedAt) : t("share.recipients.neverUsed"),
      ends: token.revokedAt ? t("share.recipients.tokenRevoked", { time: formatDate(token.revokedAt) })
        : token.expiresAt ? t("share.recipients.tokenExpires", { time: formatDate(token.expiresAt) }) : t("share.recipients.noExpiry"),
    });
  }
  return <div role="cell" className="vnt-share-token-cell">{content}</div>;
}
