// The toast stack at the bottom left, announced politely. A message's `backquoted` commands (a
// failed Git run names its command so) are drawn as code.
import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import { useStore } from "zustand";
import { translate } from "../../text";
import { cx } from "../primitives/classes";
import { Button } from "./Button";
import { CodeSpans } from "./CodeSpans";
import { toastStore, type ToastStore } from "./toastStore";

const ICONS = { neutral: Info, success: CircleCheck, danger: TriangleAlert };

export function Toasts({ store = toastStore }: { store?: ToastStore }) {
  const { toasts, dismiss } = useStore(store);
  return (
    <section className="vnt-toasts" aria-live="polite" aria-label="Notices">
      {toasts.map((toast) => {
        const Icon = ICONS[toast.tone];
        return (
          <div key={toast.id} className={cx("vnt-toast", `vnt-toast-${toast.tone}`)} role="status">
            <Icon aria-hidden="true" className="vnt-icon-sm" />
            <div className="vnt-toast-text">
              <p className="vnt-toast-message"><CodeSpans text={toast.message} /></p>
              {toast.detail && <p className="vnt-toast-detail vnt-mono">{toast.detail}</p>}
            </div>
            {toast.action && (
              <Button size="xs" variant="outline" onClick={() => { dismiss(toast.id); toast.action?.run(); }}>{toast.action.label}</Button>
            )}
            <Button size="iconXs" variant="ghost" aria-label={translate("common.close")} onClick={() => dismiss(toast.id)}>
              <X aria-hidden="true" className="vnt-icon-xs" />
            </Button>
          </div>
        );
      })}
    </section>
  );
}
