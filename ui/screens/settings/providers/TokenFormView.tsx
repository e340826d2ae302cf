// The token form: for a custom host its API compatibility, then the provider address, the
// token (a password field), the kind's scope hint, "Connect account" and "Cancel". Enter in a
// field connects; Escape closes the form alone.
import { useRef, type FormEvent } from "react";
import { useStore, type StoreApi } from "zustand";
import { Button } from "../../../kit/elements/Button";
import { Field } from "../../../kit/elements/Dialog";
import { useEscapeWithin } from "../../../kit/elements/useEscapeWithin";
import { TextInput } from "../../../kit/primitives/Kit";
import { useText } from "../../../kit/TextLookup";
import { tokenFormReady, type TokenForm, type TokenKind } from "./connectionModel";
import type { ProvidersState } from "./providersController";

const KINDS: readonly { kind: TokenKind; label: string; placeholder: string; scopes: string }[] = [
  { kind: "github", label: "providers.apiFlavorGitHub", placeholder: "providers.originPlaceholderGitHub", scopes: "providers.githubTokenScopeHint" },
  { kind: "gitlab", label: "providers.apiFlavorGitLab", placeholder: "providers.originPlaceholderGitLab", scopes: "providers.gitlabTokenScopeHint" },
];

export function TokenFormView({ form, controller }: { form: TokenForm; controller: StoreApi<ProvidersState> }) {
  const t = useText();
  const ref = useRef<HTMLFormElement>(null);
  const state = controller.getState();
  const busy = useStore(controller, (s) => s.action.busy && s.action.kind === "token");
  const blocked = useStore(controller, (s) => s.list.loading || (s.action.busy && s.action.kind !== "token"));
  useEscapeWithin(ref, state.closeTokenForm);
  const kind = KINDS.find((k) => k.kind === form.kind) ?? KINDS[0];
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void state.connectToken();
  };
  return (
    <form ref={ref} className="vnt-provider-token-form" aria-labelledby="vnt-provider-token-title" onSubmit={submit}>
      <h5 id="vnt-provider-token-title" className="vnt-provider-token-title">{t(form.custom ? "providers.customHostTitle" : "providers.tokenTitle")}</h5>
      {form.custom && (
        <fieldset className="vnt-provider-flavours">
          <legend className="vnt-field-label">{t("providers.apiFlavor")}</legend>
          {KINDS.map((k) => (
            <label key={k.kind} className="vnt-provider-flavour">
              <input type="radio" name="vnt-provider-flavour" checked={form.kind === k.kind} disabled={busy || blocked}
                onChange={() => state.editForm({ kind: k.kind })} />
              <span>{t(k.label)}</span>
            </label>
          ))}
        </fieldset>
      )}
      <Field label={t("providers.origin")} hint={t("providers.originHint")}>
        {(id, d) => <TextInput id={id} aria-describedby={d} className="vnt-mono" value={form.baseUrl} placeholder={t(kind.placeholder)}
          disabled={busy || blocked} autoComplete="off" spellCheck={false} onChange={(event) => state.editForm({ baseUrl: event.target.value })} />}
      </Field>
      <Field label={t("providers.token")} hint={t(kind.scopes)}>
        {(id, d) => <TextInput id={id} aria-describedby={d} type="password" className="vnt-mono" value={form.token} autoFocus
          placeholder={t("providers.tokenPlaceholder")} autoComplete="off" spellCheck={false} autoCapitalize="off" autoCorrect="off"
          disabled={busy || blocked} onChange={(event) => state.editForm({ token: event.target.value })} />}
      </Field>
      <div className="vnt-provider-token-actions">
        <Button type="submit" variant="primary" size="sm" loading={busy} disabled={blocked || !tokenFormReady(form)}>
          {t(busy ? "providers.connecting" : "providers.saveToken")}
        </Button>
        <Button size="sm" disabled={busy} onClick={state.closeTokenForm}>{t("common.cancel")}</Button>
      </div>
    </form>
  );
}
