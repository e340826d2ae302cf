// The action bar drawn over the top of the workspace column: a progress line, or a prompt
// with its fields and buttons. The focus goes to the prompt and comes back when it goes.
import { Info, Trash2, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { translate } from "../../text";
import { returnFocus } from "../focus";
import { cx } from "../primitives/classes";
import { actionBarStore, initialValues, type ActionBarStore, type ActionBarValues } from "./actionBarStore";
import { Button } from "./Button";
import { Spinner } from "./Feedback";

const TONE_ICONS = { neutral: Info, caution: TriangleAlert, danger: Trash2 };

export function ActionBar({ store = actionBarStore }: { store?: ActionBarStore }) {
  const { request, busy, error, cancel, confirm } = useStore(store);
  const [values, setValues] = useState<ActionBarValues>({});
  const bar = useRef<HTMLDivElement>(null);
  const before = useRef<Element | null>(null);

  useEffect(() => {
    if (!request) return;
    setValues(initialValues(request.fields));
    if (request.kind === "progress") return;
    if (!before.current) before.current = document.activeElement;
    const frame = requestAnimationFrame(() => {
      const target = bar.current?.querySelector<HTMLElement>("input[type=text]") ?? bar.current?.querySelector<HTMLElement>("[data-confirm]");
      target?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [request]);

  useEffect(() => {
    if (request) return;
    const back = before.current;
    before.current = null;
    // Where the prompt's work removed that control (a discarded file's row), the screen takes it.
    if (back instanceof HTMLElement) returnFocus(back);
  }, [request]);

  if (!request) return null;
  if (request.kind === "progress") {
    return (
      <div className="vnt-action-bar" role="status" aria-live="polite">
        <Spinner inline />
        <span className="vnt-action-bar-message">{request.message}</span>
      </div>
    );
  }

  const tone = request.tone ?? "neutral";
  const Icon = TONE_ICONS[tone];
  const submit = (event: FormEvent) => {
    event.preventDefault();
    confirm(values);
  };
  const escape = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.stopPropagation();
    cancel();
  };
  return (
    <div ref={bar} className={cx("vnt-action-bar", `vnt-action-bar-${tone}`)} role="alertdialog" aria-modal="false"
      aria-label={request.message} onKeyDown={escape}>
      <Icon aria-hidden="true" className="vnt-icon-sm" />
      <form className="vnt-action-bar-form" onSubmit={submit}>
        <div className="vnt-action-bar-text">
          <span className="vnt-action-bar-message">{request.message}</span>
          {request.detail && <span className="vnt-action-bar-detail">{request.detail}</span>}
          {error && <span className="vnt-action-bar-error" role="alert">{error}</span>}
        </div>
        {(request.fields ?? []).map((field) => {
          const id = `action-bar-${field.id}`;
          if (field.kind === "checkbox") {
            return (
              <label key={field.id} className="vnt-action-bar-check">
                <input id={id} type="checkbox" disabled={busy} checked={values[field.id] === true}
                  onChange={(e) => setValues((v) => ({ ...v, [field.id]: e.target.checked }))} />
                {field.label}
              </label>
            );
          }
          if (field.kind === "choice") {
            return (
              <label key={field.id} className="vnt-action-bar-field">
                <span>{field.label}</span>
                <select id={id} disabled={busy} value={String(values[field.id] ?? "")}
                  onChange={(e) => setValues((v) => ({ ...v, [field.id]: e.target.value }))}>
                  {field.options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
                </select>
              </label>
            );
          }
          return (
            <span key={field.id} className="vnt-action-bar-field">
              <label htmlFor={id}>{field.label}</label>
              <input id={id} type="text" className={cx("vnt-input", field.mono && "vnt-mono")} placeholder={field.placeholder}
                autoComplete="off" spellCheck={false} disabled={busy} value={String(values[field.id] ?? "")}
                onChange={(e) => setValues((v) => ({ ...v, [field.id]: e.target.value }))} />
            </span>
          );
        })}
        <div className="vnt-action-bar-buttons">
          {request.secondary && <Button size="sm" disabled={busy} onClick={request.secondary.run}>{request.secondary.label}</Button>}
          <Button size="sm" disabled={busy} onClick={cancel}>{translate("common.cancel")}</Button>
          <Button size="sm" type="submit" data-confirm="" variant={tone === "danger" ? "dangerSolid" : "primary"} loading={busy}>
            {request.confirmLabel ?? translate("common.confirm")}
          </Button>
        </div>
      </form>
    </div>
  );
}
