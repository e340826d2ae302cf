// A button showing the chosen option; opening it shows a focused search field over the options.
import { Check, ChevronDown } from "lucide-react";
import { Popover as Kit } from "radix-ui";
import { useState, type ReactNode } from "react";
import { filterChoices, type ChoiceOption } from "./choiceFilter";

export interface SearchableOption extends ChoiceOption { icon?: ReactNode }

export function SearchableChoice({ options, value, onChange, placeholder, searchPlaceholder, emptyText, label, showDescription }: {
  options: readonly SearchableOption[]; value: string | null; onChange(value: string): void; placeholder: string;
  searchPlaceholder: string; emptyText: string; label: string; showDescription?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const chosen = options.find((o) => o.value === value);
  const shown = filterChoices(options, query);
  return (
    <Kit.Root open={open} onOpenChange={(next) => { setOpen(next); if (!next) setQuery(""); }}>
      <Kit.Trigger asChild>
        <button type="button" className="vnt-select-trigger" aria-label={label}>
          {chosen?.icon}
          <span className="vnt-choice-label">{chosen?.label ?? placeholder}</span>
          {showDescription && chosen?.description && <span className="vnt-muted">{chosen.description}</span>}
          <ChevronDown aria-hidden="true" className="vnt-icon-sm vnt-muted" />
        </button>
      </Kit.Trigger>
      <Kit.Portal>
        <Kit.Content className="vnt-popover vnt-choice" align="start" sideOffset={4} collisionPadding={8}>
          <input className="vnt-input" autoFocus placeholder={searchPlaceholder} aria-label={searchPlaceholder} value={query}
            onChange={(e) => setQuery(e.target.value)} />
          <div role="listbox" aria-label={label} className="vnt-choice-list">
            {shown.length === 0 && <p className="vnt-muted">{emptyText}</p>}
            {shown.map((o) => (
              <button key={o.value} type="button" role="option" aria-selected={o.value === value} className="vnt-menu-item vnt-choice-option"
                onClick={() => { onChange(o.value); setOpen(false); setQuery(""); }}>
                {o.icon}
                <span className="vnt-menu-item-text">{o.label}{o.description && <span className="vnt-muted"> {o.description}</span>}</span>
                {o.value === value && <Check aria-hidden="true" className="vnt-icon-sm" />}
              </button>
            ))}
          </div>
        </Kit.Content>
      </Kit.Portal>
    </Kit.Root>
  );
}
