// The Git identity: the effective author, the repository override and the global default, and
// the form that sets one of them. Saving into the repository is refused while it is in Safe
// Mode; the global default stays writable.
import { useEffect, useState, type FormEvent } from "react";
import { errorText } from "../../bridge/errors";
import type { GitAuthorIdentities, GitAuthorScope, Repository } from "../../bridge/records";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { PermissionRecoveryPanel } from "../../kit/elements/PermissionRecoveryPanel";
import { TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { safeModeState, useAppData } from "../../stores";
import {
  authorText, formFrom, hasOverride, identityKnown, saveBlockedKey, saveCheck, type IdentityForm, type IdentityRead,
} from "./repositorySettings";
import { Tile } from "./Tiles";

export const AUTHOR_IDENTITY_CHANGED = "vantorel-git-author-identity-changed";

type Message = { tone: "success" | "danger"; text: string } | null;

// `identity` is the dialog's read, shared with its dots and overview; `onRetry` reads it again
// and `onSaved` hands it the saved answer.
export function IdentitySection({ repository, identity, onRetry, onSaved }: {
  repository: Repository; identity: IdentityRead; onRetry(): void; onSaved(value: GitAuthorIdentities): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const id = repository.id;
  const safety = useAppData((s) => safeModeState(s, id));
  const identities = identityKnown(identity);
  // The fields follow each answer (the first one, a retry's, a save's) in the scope chosen.
  const [form, setForm] = useState<IdentityForm>(() => formFrom(identities, "repository"));
  useEffect(() => { if (identities) setForm((old) => formFrom(identities, old.scope)); }, [identities]);
  const [message, setMessage] = useState<Message>(null);
  const [saving, setSaving] = useState(false);

  if (identity.state === "failed") {
    return (
      <>
        <Callout tone="danger">{errorText(identity.error, t("identity.readFailed"))}</Callout>
        <PermissionRecoveryPanel error={identity.error} onRetry={onRetry} />
      </>
    );
  }
  if (!identities) return <p className="vnt-muted">{t("common.loading")}</p>;

  const chooseScope = (scope: GitAuthorScope) => {
    setForm(formFrom(identities, scope));
    setMessage(null);
  };
  const edit = (field: "name" | "email", value: string) => {
    setForm((old) => ({ ...old, [field]: value }));
    setMessage((old) => (old?.tone === "success" ? null : old));
  };
  const blocked = saveBlockedKey(form, safety);
  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (blocked || saving) return;
    const checked = saveCheck(form);
    if ("refused" in checked) {
      setMessage({ tone: "danger", text: t(checked.refused) });
      return;
    }
    setSaving(true);
    setMessage(null);
    try {
      const saved = await client.setGitAuthorIdentity(id, checked.update);
      onSaved(saved);
      setMessage({ tone: "success", text: t(checked.update.scope === "repository" ? "repoSettings.identitySavedRepository" : "repoSettings.identitySavedGlobal") });
      window.dispatchEvent(new CustomEvent(AUTHOR_IDENTITY_CHANGED, { detail: { repositoryId: id, scope: checked.update.scope } }));
    } catch (error) {
      setMessage({ tone: "danger", text: errorText(error, t("repoSettings.identitySaveFailed")) });
    } finally {
      setSaving(false);
    }
  };

  const effective = identities.effective;
  const override = authorText(identities.repository);
  return (
    <>
      <div className="vnt-repo-settings-card" role="group" aria-label={t("repoSettings.effectiveAuthor")}>
        <Avatar name={effective.name?.trim() || effective.email?.trim() || "?"} />
        <div className="vnt-repo-settings-card-text">
          <p className="vnt-repo-settings-row-label">
            {effective.name || t("repoSettings.notConfigured")} <Badge tone="accent">{t("repoSettings.effectiveAuthor")}</Badge>
          </p>
          {effective.email && <p className="vnt-mono">{effective.email}</p>}
          <p className="vnt-repo-settings-tile-hint">{t(hasOverride(identities) ? "repoSettings.rowAuthorOverridden" : "repoSettings.identityInheritedNote")}</p>
        </div>
      </div>
      <div className="vnt-repo-settings-tiles">
        <Tile label={t("repoSettings.repositoryOverride")} value={override ?? t("repoSettings.notConfigured")} warning={!override}
          hint={override ? undefined : t("repoSettings.overrideHint")} />
        <Tile label={t("repoSettings.globalDefault")} value={identities.global.name || t("repoSettings.notConfigured")}
          hint={identities.global.email ?? undefined} />
      </div>
      <form className="vnt-repo-settings-form" aria-label={t("repoSettings.setIdentityTitle")} onSubmit={(event) => void save(event)}>
        <h3 className="vnt-settings-section-title">{t("repoSettings.setIdentityTitle")}</h3>
        <Field label={t("identity.authorName")}>
          {(fieldId, describedBy) => <TextInput id={fieldId} aria-describedby={describedBy} value={form.name} autoComplete="name"
            onChange={(event) => edit("name", event.target.value)} />}
        </Field>
        <Field label={t("identity.authorEmail")}>
          {(fieldId, describedBy) => <TextInput id={fieldId} aria-describedby={describedBy} type="email" value={form.email} autoComplete="email"
            onChange={(event) => edit("email", event.target.value)} />}
        </Field>
        <fieldset className="vnt-settings-scale" role="radiogroup" aria-label={t("repoSettings.saveTo")}>
          <legend className="vnt-settings-section-title">{t("repoSettings.saveTo")}</legend>
          <div className="vnt-settings-scale-steps">
            {(["repository", "global"] as const).map((scope) => (
              <label key={scope} className="vnt-settings-scale-step" data-checked={form.scope === scope || undefined}>
                <input type="radio" name={`vnt-identity-scope-${id}`} value={scope} checked={form.scope === scope} className="vnt-settings-radio"
                  onChange={() => chooseScope(scope)} />
                <span>{t(scope === "repository" ? "repoSettings.scopeRepository" : "repoSettings.scopeGlobal")}</span>
              </label>
            ))}
          </div>
          <p className="vnt-muted vnt-settings-hint">{t("repoSettings.scopeNote")}</p>
        </fieldset>
        {safety === "on" && form.scope === "repository" && <Callout tone="warning">{t("repoSettings.safeModeBlocksRepositoryWrite")}</Callout>}
        {message && <Callout tone={message.tone}>{message.text}</Callout>}
        <div className="vnt-repo-settings-actions">
          <Button type="submit" variant="primary" loading={saving} disabledReason={blocked ? t(blocked) : undefined}>{t("repoSettings.saveIdentity")}</Button>
        </div>
      </form>
    </>
  );
}
