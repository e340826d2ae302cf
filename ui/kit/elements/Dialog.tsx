// The one dialog frame: sizes, a dimmed backdrop, a busy state that holds it open, the focus
// given back on closing, and the header, body and footer every dialog is drawn with.
import { X } from "lucide-react";
import { Dialog as Kit } from "radix-ui";
import { useId, useLayoutEffect, useRef, type ReactNode } from "react";
import { translate } from "../../text";
import { focusedControl, returnFocus, type FocusTarget } from "../focus";
import { cx } from "../primitives/classes";
import { Button } from "./Button";

export type DialogSize = "sm" | "md" | "lg" | "xl";

export interface DialogFrameProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  description?: ReactNode;
  // Read by assistive technology only.
  hiddenDescription?: string;
  icon?: ReactNode;
  trailing?: ReactNode;
  below?: ReactNode;
  size?: DialogSize;
  // A dialog's own limits beside its size.
  className?: string;
  busy?: boolean;
  dismissible?: boolean;
  footerStart?: ReactNode;
  footer?: ReactNode;
  // Where the focus goes on closing; by default back to what had it as the dialog opened.
  onCloseAutoFocus?: (event: Event) => void;
  children?: ReactNode;
}

export function DialogFrame({ open, onOpenChange, title, description, hiddenDescription, icon, trailing, below, size = "md",
  className, busy = false, dismissible = true, footerStart, footer, onCloseAutoFocus, children }: DialogFrameProps) {
  const held = busy || !dismissible;
  const hold = (event: Event) => { if (held) event.preventDefault(); };
  // The kit gives the focus back only to a trigger of its own, which the dialogs a store or a
  // screen opens have none of: the focus would fall to the page's body, and a keyboard user
  // would start again from the top. Read before the dialog takes the focus; an opener gone by
  // the close (the dialog's action moved to another screen) hands it to the mode area.
  const opener = useRef<FocusTarget | null>(null);
  useLayoutEffect(() => {
    if (!open) return;
    opener.current = focusedControl();
  }, [open]);
  const giveFocusBack = (event: Event) => {
    const element = opener.current;
    opener.current = null;
    if (returnFocus(element)) event.preventDefault();
  };
  return (
    <Kit.Root open={open} onOpenChange={(next) => { if (next || !held) onOpenChange(next); }}>
      <Kit.Portal>
        <Kit.Overlay className="vnt-dialog-backdrop" />
        <Kit.Content className={cx("vnt-dialog", `vnt-dialog-${size}`, className)} aria-busy={busy || undefined}
          onEscapeKeyDown={hold} onPointerDownOutside={hold} onInteractOutside={hold} onCloseAutoFocus={onCloseAutoFocus ?? giveFocusBack}
          {...(description || hiddenDescription ? {} : { "aria-describedby": undefined })}>
          <header className="vnt-dialog-header">
            {icon && <span className="vnt-dialog-icon" aria-hidden="true">{icon}</span>}
            <div className="vnt-dialog-heading">
              <Kit.Title className="vnt-dialog-title">{title}</Kit.Title>
              {description && <Kit.Description className="vnt-dialog-description">{description}</Kit.Description>}
              {!description && hiddenDescription && <Kit.Description className="vnt-visually-hidden">{hiddenDescription}</Kit.Description>}
            </div>
            {trailing}
            {dismissible && (
              <Kit.Close asChild>
                <Button variant="ghost" size="iconSm" aria-label={translate("common.close")} disabled={busy}><X aria-hidden="true" className="vnt-icon-sm" /></Button>
              </Kit.Close>
            )}
          </header>
          {below}
          <div className="vnt-dialog-body">{children}</div>
          {(footer || footerStart) && (
            <footer className="vnt-dialog-footer">
              <div className="vnt-dialog-footer-start">{footerStart}</div>
              <div className="vnt-dialog-footer-end">{footer}</div>
            </footer>
          )}
        </Kit.Content>
      </Kit.Portal>
    </Kit.Root>
  );
}

// A label bound to its control, and below it the error (announced) or the hint.
export function Field({ label, error, hint, children }: {
  label: ReactNode; error?: string | null; hint?: ReactNode; children: (id: string, describedBy: string | undefined) => ReactNode;
}) {
  const id = useId();
  const noteId = `${id}-note`;
  return (
    <div className="vnt-field">
      <label htmlFor={id} className="vnt-field-label">{label}</label>
      {children(id, error || hint ? noteId : undefined)}
      {error ? <p id={noteId} role="alert" className="vnt-field-error">{error}</p>
        : hint ? <p id={noteId} className="vnt-field-hint">{hint}</p> : null}
    </div>
  );
}
