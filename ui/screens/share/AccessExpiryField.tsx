// The access expiry picker: no expiry, a preset, or a custom local day (also used by quick share).
import { useLayoutEffect, useRef, useState } from "react";
import { RowSelect, SelectItem } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { formatDate } from "../../text";
import { EXPIRY_PRESETS, parseAccessExpiry, presetExpiry, shownPreset, type ExpiryPreset } from "./accessExpiry";

export function presetLabel(preset: ExpiryPreset, t: (key: string, values?: Record<string, number>) => string): string {
  if (preset === "none") return t("accessExpiry.none");
  if (preset === "custom") return t("accessExpiry.custom");
  const count = Number(preset.slice(1));
  return preset.startsWith("d") ? t("accessExpiry.days", { count }) : t("accessExpiry.months", { count });
}

// `dateAsText`: a set custom day is shown as a button with the field's name until it is focused
// or pressed, and only then as the browser's date field, which costs a long list of rows far more
// to lay out.
export function AccessExpiryField({ value, onChange, disabled = false, id, accessibleName, dateAsText = false }: {
  value: string; onChange(value: string): void; disabled?: boolean; id?: string; accessibleName?: string; dateAsText?: boolean;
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
      {shown === "custom" && (dateAsText ? <DeferredDate value={value} onChange={onChange} disabled={disabled} />
        : <DateInput value={value} onChange={onChange} disabled={disabled} />)}
    </span>
  );
}

function DateInput({ value, onChange, disabled, focused }: {
  value: string; onChange(value: string): void; disabled: boolean; focused?: boolean;
}) {
  const t = useText();
  const input = useRef<HTMLInputElement>(null);
  // Put in the place of a focused text: the focus moves on to the field.
  useLayoutEffect(() => { if (focused) input.current?.focus(); }, [focused]);
  return (
    <input ref={input} className="vnt-input" type="date" aria-label={t("accessExpiry.customLabel")} value={value} disabled={disabled}
      onChange={(event) => onChange(event.target.value)} />
  );
}

// The field once used stays for as long as the row is drawn; an empty or unreadable day has no text to show.
function DeferredDate({ value, onChange, disabled }: { value: string; onChange(value: string): void; disabled: boolean }) {
  const t = useText();
  const [used, setUsed] = useState(false);
  const day = parseAccessExpiry(value);
  if (used || day === null) return <DateInput value={value} onChange={onChange} disabled={disabled} focused={used} />;
  return (
    <button type="button" className="vnt-input vnt-share-date-text" aria-label={t("accessExpiry.customLabel")} disabled={disabled}
      onFocus={() => setUsed(true)}
      // The press's own focus would land where the text was, on nothing: the field takes it instead.
      onPointerDown={(event) => { if (event.button === 0) { event.preventDefault(); setUsed(true); } }}>
      {formatDate(day)}
    </button>
  );
}
