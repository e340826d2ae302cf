// A button showing the chosen option; opening it shows a focused search field over the
// options, drawn on the virtual list so that thousands cost what a screenful does. Typing
// filters, ArrowDown moves from the field to the options, arrows move between them, and
// Enter or a click chooses one. A disabled option is listed and reached, never chosen. The
// choice gives the focus to the button at once, where the kit would give it back only in a
// timer after the list has gone: a key pressed meanwhile would reach the page, not the form.
// Inside a dialog the list is drawn within the dialog: the dialog holds the focus within itself
// and would take it back from a field outside it until the list's own focus scope is set up,
// so the first keys typed on a busy page would go to the button rather than the search field.
import { Check, ChevronDown } from "lucide-react";
import { Popover as Kit } from "radix-ui";
import { useId, useMemo, useRef, useState, type HTMLAttributes, type KeyboardEvent, type ReactNode } from "react";
import { yieldingFocusReturn } from "../focus";
import { VirtualList } from "../lists/VirtualList";
import { filterChoices, type ChoiceOption } from "./choiceFilter";

export interface SearchableOption extends ChoiceOption { icon?: ReactNode; disabled?: boolean }

const OPTION_HEIGHT = 30;
const LIST_HEIGHT = 8 * OPTION_HEIGHT;
// The option itself takes the focus as the list moves.
const ROW_FOCUS = { "data-row-focus": "" } as HTMLAttributes<HTMLDivElement>;

export function SearchableChoice({ id, options, value, onChange, placeholder, searchPlaceholder, emptyText, label, showDescription, disabled }: {
  id?: string; options: readonly SearchableOption[]; value: string | null; onChange(value: string): void; placeholder: string;
  searchPlaceholder: string; emptyText: string; label: string; showDescription?: boolean; disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const listId = useId();
  const chosen = options.find((o) => o.value === value);
  const shown = useMemo(() => filterChoices(options, query), [options, query]);
  const choose = (index: number) => {
    const option = shown[index];
    if (!option || option.disabled) return;
    onChange(option.value);
    trigger.current?.focus();
    setOpen(false);
    setQuery("");
  };
  const fieldKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "ArrowDown" || shown.length === 0) return;
    event.preventDefault();
    list.current?.querySelector<HTMLElement>('[data-virtual-index="0"]')?.focus();
  };
  return (
    <Kit.Root open={open} onOpenChange={(next) => { setOpen(next); if (!next) setQuery(""); }}>
      <Kit.Trigger asChild>
        <button ref={trigger} id={id} type="button" className="vnt-select-trigger" aria-label={label} aria-haspopup="listbox" disabled={disabled}>
          {chosen?.icon}
          <span className="vnt-choice-label">{chosen?.label ?? placeholder}</span>
          {showDescription && chosen?.description && <span className="vnt-muted">{chosen.description}</span>}
          <ChevronDown aria-hidden="true" className="vnt-icon-sm vnt-muted" />
        </button>
      </Kit.Trigger>
      <Kit.Portal container={open ? trigger.current?.closest<HTMLElement>('[role="dialog"]') ?? undefined : undefined}>
        <Kit.Content className="vnt-popover vnt-choice" align="start" sideOffset={4} collisionPadding={8}
          onCloseAutoFocus={yieldingFocusReturn()}>
          <input className="vnt-input" autoFocus placeholder={searchPlaceholder} aria-label={searchPlaceholder} value={query}
            aria-controls={listId} onChange={(e) => setQuery(e.target.value)} onKeyDown={fieldKeyDown} />
          {shown.length === 0 ? <p className="vnt-muted vnt-choice-empty">{emptyText}</p> : (
            <div ref={list} id={listId} className="vnt-choice-list">
              <VirtualList count={shown.length} rowHeight={OPTION_HEIGHT} maxHeight={LIST_HEIGHT} ariaLabel={label} role="listbox"
                itemRole="option" onActivate={choose}
                getRowProps={(index): HTMLAttributes<HTMLDivElement> => ({ "aria-selected": shown[index].value === value,
                  "aria-disabled": shown[index].disabled || undefined, tabIndex: -1, className: "vnt-choice-option", onClick: () => choose(index),
                  ...ROW_FOCUS })}
                renderRow={(index) => {
                  const o = shown[index];
                  return (
                    <>
                      {o.icon}
                      <span className="vnt-menu-item-text vnt-choice-label">{o.label}{o.description && <span className="vnt-muted"> {o.description}</span>}</span>
                      {o.value === value && <Check aria-hidden="true" className="vnt-icon-sm" />}
                    </>
                  );
                }} />
            </div>
          )}
        </Kit.Content>
      </Kit.Portal>
    </Kit.Root>
  );
}
