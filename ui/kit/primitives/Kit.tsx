// The remaining styled primitives over the accessible kit: checkbox, select, tabs, toggle group,
// side sheet, scroll area, accordion, separator, context menu, and the native text fields.
import { Check, ChevronDown, Minus } from "lucide-react";
import { Accordion as A, Checkbox as C, ContextMenu as CM, Dialog as D, ScrollArea as SA, Select as S, Separator as Sep,
  Tabs as T, ToggleGroup as TG } from "radix-ui";
import { useState, type ComponentProps, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from "react";
import { yieldingFocusReturn } from "../focus";
import { cx } from "./classes";

export function Checkbox({ className, checked, ...props }: ComponentProps<typeof C.Root>) {
  return (
    <C.Root className={cx("vnt-checkbox", className)} checked={checked} {...props}>
      <C.Indicator className="vnt-checkbox-mark">
        {checked === "indeterminate" ? <Minus aria-hidden="true" /> : <Check aria-hidden="true" />}
      </C.Indicator>
    </C.Root>
  );
}

export const SelectRoot = S.Root;
export const SelectValue = S.Value;
export function SelectTrigger({ className, children, ...props }: ComponentProps<typeof S.Trigger>) {
  return (
    <S.Trigger className={cx("vnt-select-trigger", className)} {...props}>
      {children}
      <S.Icon asChild><ChevronDown aria-hidden="true" className="vnt-icon-sm vnt-muted" /></S.Icon>
    </S.Trigger>
  );
}
export function SelectContent({ className, children, onCloseAutoFocus, ...props }: ComponentProps<typeof S.Content>) {
  return (
    <S.Portal>
      <S.Content position="popper" sideOffset={4} className={cx("vnt-menu vnt-select-content", className)}
        onCloseAutoFocus={yieldingFocusReturn(onCloseAutoFocus)} {...props}>
        <S.Viewport>{children}</S.Viewport>
      </S.Content>
    </S.Portal>
  );
}
// A select for rows of a long list: its value shows on a plain trigger, and the kit's select (with
// its options) is made on the first press or opening key, so that scrolling past thousands of
// rows costs what a button does. It stays made once used; the keyboard path is the select's.
const OPENING_KEYS = new Set([" ", "Enter", "ArrowDown", "ArrowUp"]);
export function RowSelect({ value, valueText, label, id, className, disabled, onValueChange, children }: {
  value: string; valueText: ReactNode; label: string; id?: string; className?: string; disabled?: boolean; onValueChange(value: string): void;
  children: ReactNode;
}) {
  const [made, setMade] = useState(false);
  const [open, setOpen] = useState(false);
  const start = () => { setMade(true); setOpen(true); };
  if (!made) {
    return (
      <button type="button" role="combobox" id={id} aria-label={label} aria-expanded={false} aria-autocomplete="none" disabled={disabled}
        className={cx("vnt-select-trigger", className)}
        onPointerDown={(event) => { if (event.button === 0 && !event.ctrlKey) { event.preventDefault(); start(); } }}
        onKeyDown={(event) => { if (OPENING_KEYS.has(event.key)) { event.preventDefault(); start(); } }}>
        <span>{valueText}</span>
        <ChevronDown aria-hidden="true" className="vnt-icon-sm vnt-muted" />
      </button>
    );
  }
  return (
    <S.Root value={value} onValueChange={onValueChange} disabled={disabled} open={open} onOpenChange={setOpen}>
      <SelectTrigger id={id} aria-label={label} className={className}><S.Value>{valueText}</S.Value></SelectTrigger>
      {open && <SelectContent>{children}</SelectContent>}
    </S.Root>
  );
}
// `description`: a line under the item in the list only; the closed select shows the item alone.
export function SelectItem({ className, children, description, ...props }: ComponentProps<typeof S.Item> & { description?: string }) {
  return (
    <S.Item className={cx("vnt-menu-item vnt-menu-item-inset", description && "vnt-select-item-described", className)} {...props}>
      <S.ItemIndicator className="vnt-menu-indicator"><Check aria-hidden="true" className="vnt-icon-sm" /></S.ItemIndicator>
      <S.ItemText>{children}</S.ItemText>
      {description && <span className="vnt-select-item-description">{description}</span>}
    </S.Item>
  );
}

export const TabsRoot = T.Root;
export const TabsList = ({ className, ...props }: ComponentProps<typeof T.List>) => <T.List className={cx("vnt-tabs-list", className)} {...props} />;
export const TabsTrigger = ({ className, ...props }: ComponentProps<typeof T.Trigger>) => <T.Trigger className={cx("vnt-tabs-trigger", className)} {...props} />;
export const TabsContent = ({ className, ...props }: ComponentProps<typeof T.Content>) => <T.Content className={cx("vnt-tabs-content", className)} {...props} />;

// One item always stays chosen: pressing the chosen one again reports nothing to the caller.
export function ToggleGroup({ className, value, onValueChange, label, children }: {
  className?: string; value: string; onValueChange(value: string): void; label: string; children: ReactNode;
}) {
  return (
    <TG.Root type="single" className={cx("vnt-toggle-group", className)} value={value} aria-label={label}
      onValueChange={(next) => { if (next) onValueChange(next); }}>{children}</TG.Root>
  );
}
export const ToggleItem = ({ className, ...props }: ComponentProps<typeof TG.Item>) => <TG.Item className={cx("vnt-toggle-item", className)} {...props} />;

export function SideSheet({ open, onOpenChange, width = "min(540px, 94vw)", title, description, onCloseAutoFocus, children }: {
  open: boolean; onOpenChange(open: boolean): void; width?: string; title: string; description?: string;
  onCloseAutoFocus?: (event: Event) => void; children: ReactNode;
}) {
  return (
    <D.Root open={open} onOpenChange={onOpenChange}>
      <D.Portal>
        <D.Overlay className="vnt-dialog-backdrop" />
        <D.Content className="vnt-side-sheet" style={{ width }} onCloseAutoFocus={onCloseAutoFocus}
          {...(description ? {} : { "aria-describedby": undefined })}>
          <D.Title className="vnt-visually-hidden">{title}</D.Title>
          {description && <D.Description className="vnt-visually-hidden">{description}</D.Description>}
          {children}
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}

export function ScrollArea({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <SA.Root className={cx("vnt-scroll-area", className)} type="hover" scrollHideDelay={600}>
      <SA.Viewport className="vnt-scroll-viewport">{children}</SA.Viewport>
      <SA.Scrollbar className="vnt-scrollbar" orientation="vertical"><SA.Thumb className="vnt-scroll-thumb" /></SA.Scrollbar>
      <SA.Scrollbar className="vnt-scrollbar" orientation="horizontal"><SA.Thumb className="vnt-scroll-thumb" /></SA.Scrollbar>
    </SA.Root>
  );
}

export const AccordionRoot = A.Root;
export const AccordionItem = ({ className, ...props }: ComponentProps<typeof A.Item>) => <A.Item className={cx("vnt-accordion-item", className)} {...props} />;
export function AccordionTrigger({ className, children, ...props }: ComponentProps<typeof A.Trigger>) {
  return (
    <A.Header asChild><h3 className="vnt-accordion-header">
      <A.Trigger className={cx("vnt-accordion-trigger", className)} {...props}>
        <ChevronDown aria-hidden="true" className="vnt-accordion-chevron" />{children}
      </A.Trigger>
    </h3></A.Header>
  );
}
export const AccordionContent = ({ className, ...props }: ComponentProps<typeof A.Content>) => <A.Content className={cx("vnt-accordion-content", className)} {...props} />;

export const Separator = ({ className, orientation = "horizontal", ...props }: ComponentProps<typeof Sep.Root>) =>
  <Sep.Root orientation={orientation} className={cx("vnt-separator", `vnt-separator-${orientation}`, className)} {...props} />;

export const ContextMenuRoot = CM.Root;
export const ContextMenuTrigger = CM.Trigger;
export function ContextMenuContent({ className, onCloseAutoFocus, ...props }: ComponentProps<typeof CM.Content>) {
  return (
    <CM.Portal>
      <CM.Content className={cx("vnt-menu vnt-context-menu", className)} collisionPadding={8}
        onCloseAutoFocus={yieldingFocusReturn(onCloseAutoFocus)} {...props} />
    </CM.Portal>
  );
}
export function ContextMenuItem({ className, danger, ...props }: ComponentProps<typeof CM.Item> & { danger?: boolean }) {
  return <CM.Item className={cx("vnt-menu-item", danger && "vnt-menu-item-danger", className)} {...props} />;
}

export const TextInput = ({ className, ...props }: InputHTMLAttributes<HTMLInputElement>) => <input className={cx("vnt-input", className)} {...props} />;
export const TextArea = ({ className, ...props }: TextareaHTMLAttributes<HTMLTextAreaElement>) => <textarea className={cx("vnt-input vnt-textarea", className)} {...props} />;
