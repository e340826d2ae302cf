// The button of every screen: variants, sizes, a busy state, and a disabled state that keeps
// its reason reachable (focusable, described by the reason, shown as its tooltip).
import { forwardRef, useId, type ButtonHTMLAttributes, type MouseEvent } from "react";
import { cx } from "../primitives/classes";
import { Tooltip } from "../primitives/Tooltip";
import { Spinner } from "./Feedback";

export type ButtonVariant = "primary" | "secondary" | "subtle" | "ghost" | "outline" | "danger" | "dangerSolid" | "success" | "link";
export type ButtonSize = "xs" | "sm" | "md" | "lg" | "iconXs" | "iconSm" | "iconMd";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  // Disabled, with the reason as its description and tooltip.
  disabledReason?: string;
  tooltip?: string;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", loading = false, disabledReason, tooltip, className, children, disabled, onClick,
    type = "button", ...props }, ref) {
  const reasonId = useId();
  const blocked = !!disabledReason;
  // A busy button keeps the focus it has: a natively disabled one drops it to the page's body,
  // and a keyboard user would start again from the top once the work ends. Meanwhile it takes
  // no click, nor a form's implicit submission, which clicks it.
  const held = blocked || loading;
  const click = (event: MouseEvent<HTMLButtonElement>) => {
    if (held) {
      event.preventDefault();
      return;
    }
    onClick?.(event);
  };
  const button = (
    <button ref={ref} type={type} className={cx("vnt-button", `vnt-button-${variant}`, `vnt-button-${size}`, className)}
      disabled={disabled && !loading} aria-busy={loading || undefined} aria-disabled={held || undefined}
      aria-describedby={blocked ? reasonId : props["aria-describedby"]} onClick={click} {...props}>
      {loading && <Spinner inline />}
      {children}
    </button>
  );
  // The reason stays outside the button so that it describes it without joining its name.
  return (
    <>
      <Tooltip content={disabledReason ?? tooltip}>{button}</Tooltip>
      {blocked && <span id={reasonId} className="vnt-visually-hidden">{disabledReason}</span>}
    </>
  );
});
