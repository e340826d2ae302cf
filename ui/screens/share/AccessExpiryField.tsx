// The access expiry picker: no expiry, a preset, or a custom local day (also used by quick share).
import { useState } from "react";
import { RowSelect, SelectItem, TextInput } from "../../shell/primitives/Kit";
import { useText } from "../../shell/TextLookup";
import { EXPIRY_PRESETS, presetExpiry, shownPreset, type ExpiryPreset } from "./accessExpiry";

export function presetLabel(preset: ExpiryPreset, t: (key: string, values?: Record<string, number>) => string): string {
  if (preset === "none") return t("accessExpiry.none");
  if (preset === "custom") return t("accessExpiry.custom");
  const count = Number(preset.slice(1));
  return preset.startsWith("d") ? t("accessExpiry.days", { count }) : t("accessExpiry.months", { count });
}

export function AccessExpiryField({ value, onChange, disabled = false, id, accessibleName }: {
  value: string; onChange(value: string): void; disabled?: boolean; id?: string; accessibleName?: string;
}) {
  const t = useText();
  const [last, setLast] = useState<ExpiryPreset | null>(null);
  const shown = shownPreset(value, last, new Date());
  const choose = (preset: ExpiryPreset) => {
    setLast(preset);
    if (preset === "none") onChange("");
    else if (preset !== "custom") onChange(presetExpiry(preset, new Date()));
  };
  return (
    <span className="vnt-share-expiry">
      <RowSelect id={id} value={shown} valueText={presetLabel(shown, t)} label={accessibleName ?? t("accessExpiry.label")}
        className="vnt-share-expiry-select" disabled={disabled} onValueChange={(next) => choose(next as ExpiryPreset)}>
        {EXPIRY_PRESETS.map((preset) => <SelectItem key={preset} value={preset}>{presetLabel(preset, t)}</SelectItem>)}
      </RowSelect>
      {shown === "custom" && (
        <TextInput type="date" aria-label={t("accessExpiry.customLabel")} value={value} disabled={disabled}
          onChange={(event) => onChange(event.target.value)} />
      )}
    </span>
  );
}
