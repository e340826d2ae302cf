// A toolbar button with its menu beside it: both share the button's state and disabled reason.
import { ChevronDown } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../../kit/elements/Button";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";

export type SplitItem = { label: string; run(): void } | "separator";

export function ToolbarSplitButton({ children, onClick, menuLabel, items, reason, disabled, loading }: {
  children: ReactNode; onClick(): void; menuLabel: string; items: SplitItem[];
  reason?: string; disabled: boolean; loading?: boolean;
}) {
  return (
    <span className="vnt-split-button">
      <Button size="sm" variant="ghost" disabledReason={reason} disabled={disabled} loading={loading} onClick={onClick}>{children}</Button>
      <MenuRoot>
        <MenuTrigger asChild>
          <Button size="iconSm" variant="ghost" aria-label={menuLabel} disabledReason={reason} disabled={disabled}>
            <ChevronDown aria-hidden="true" className="vnt-icon-sm" /></Button>
        </MenuTrigger>
        <MenuContent>
          {items.map((item, i) => (item === "separator" ? <MenuSeparator key={i} />
            : <MenuItem key={i} onSelect={item.run}>{item.label}</MenuItem>))}
        </MenuContent>
      </MenuRoot>
    </span>
  );
}
