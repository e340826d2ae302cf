// The overlays menu: stays open while items are toggled; arrows move, Space toggles.
import { Layers } from "lucide-react";
import { DropdownMenu as Kit } from "radix-ui";
import { Button } from "../../kit/elements/Button";
import { MenuContent, MenuRoot, MenuTrigger } from "../../kit/primitives/Menu";
import { useText } from "../../kit/TextLookup";
import { OVERLAYS, type Overlay, type Overlays } from "./rowModel";

const LABELS: Readonly<Record<Overlay, string>> = {
  remote: "history.overlayRemote", tags: "history.overlayTags", authors: "history.overlayAuthors",
  signatures: "history.overlaySignatures", health: "history.overlayHealth", pendingRewrite: "history.overlayPendingRewrite",
};

// `compact`: the small button of the graph's column header, its icon alone.
export function OverlaysMenu({ overlays, onToggle, compact = false }: { overlays: Overlays; onToggle(overlay: Overlay): void; compact?: boolean }) {
  const t = useText();
  return (
    // Not modal: the graph stays readable beside the menu while overlays are toggled.
    <MenuRoot modal={false}>
      <MenuTrigger asChild>
        <Button size={compact ? "iconXs" : "sm"} variant="ghost" aria-label={t("history.overlaysLabel")} tooltip={compact ? t("history.overlaysLabel") : undefined}>
          <Layers aria-hidden="true" className="vnt-icon-sm" />{!compact && t("history.overlays")}</Button>
      </MenuTrigger>
      <MenuContent aria-label={t("history.overlays")}>
        {OVERLAYS.map((overlay) => (
          <Kit.CheckboxItem key={overlay} className="vnt-menu-item vnt-menu-item-inset" checked={overlays[overlay]}
            onSelect={(event) => { event.preventDefault(); onToggle(overlay); }}>
            <Kit.ItemIndicator className="vnt-menu-indicator">✓</Kit.ItemIndicator>
            {t(LABELS[overlay])}
          </Kit.CheckboxItem>
        ))}
      </MenuContent>
    </MenuRoot>
  );
}
