// The settings form: one row per entry with its lock, control, source, pending mark and reset;
// a group's form, the search results, and the footer's line and buttons.
import { Check, Lock } from "lucide-react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { SettingEntryRecord } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { EmptyState } from "../../kit/elements/Callout";
import { plainIcon } from "../../kit/elements/plainIcon";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue, TextInput } from "../../kit/primitives/Kit";
import { Switch } from "../../kit/primitives/Switch";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useText } from "../../kit/TextLookup";
import type { Translate } from "../../text";
import type { SettingDescriptor, SettingsGroupId } from "./descriptors";
import {
  canReset, changeId, footerLine, formRows, rowIssue, searchSettings, validate, valueWith, type FormRow, type PendingChange,
  searchGroupPages,
} from "./form";
import { useSession, useSessionState } from "./sessionContext";

export const labelOf = (descriptor: SettingDescriptor, t: Translate) => (descriptor.labelKey ? t(descriptor.labelKey) : descriptor.label);

function clampRange(value: string, min: number, max: number) {
  const n = Number(value);
  if (value.trim() === "" || !Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, n));
}

function Control({ id, row, value, issue, describedBy, onChange }: {
  id: string; row: FormRow; value: string; issue: string | null; describedBy?: string; onChange(value: string): void;
}) {
  const t = useText();
  const { control } = row.descriptor;
  const disabled = row.entry.lockedByPolicy;
  switch (control.kind) {
    case "switch":
      return <Switch id={id} checked={value === "true"} disabled={disabled} onCheckedChange={(on) => onChange(on ? "true" : "false")}
        aria-describedby={describedBy} />;
    case "select":
      return (
        <SelectRoot value={value} onValueChange={onChange} disabled={disabled}>
          <SelectTrigger id={id} className="vnt-settings-control" aria-describedby={describedBy}><SelectValue /></SelectTrigger>
          <SelectContent>
            {control.options.map((option) => (
              <SelectItem key={option.value} value={option.value}>{option.labelKey ? t(option.labelKey) : option.label}</SelectItem>
            ))}
          </SelectContent>
        </SelectRoot>
      );
    case "range": {
      const shown = clampRange(value, control.min, control.max);
      return (
        <div className="vnt-settings-control">
          <input id={id} type="range" min={control.min} max={control.max} step={control.step} value={shown} disabled={disabled}
            aria-describedby={describedBy} onChange={(event) => onChange(event.target.value)} />
          <span className="vnt-muted">{control.unit === "%" ? `${shown}%` : `${shown} ${control.unit}`}</span>
        </div>
      );
    }
    case "number":
    case "text":
      return <TextInput id={id} className="vnt-settings-control" inputMode={control.kind === "number" ? "decimal" : undefined}
        value={value} disabled={disabled} aria-invalid={issue ? true : undefined} aria-describedby={describedBy}
        onChange={(event) => onChange(event.target.value)} />;
  }
}

// The icon set's counter-clockwise arrow, drawn by every row.
const RESET_ICON = plainIcon("M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8M3 3v5h5");

// Drawn again only when its row or its own pending change does, not on each frame of a scroll
// that places the rows around it, nor when another row's change does.
export const SettingRow = memo(function SettingRow({ row, change }: { row: FormRow; change: PendingChange | undefined }) {
  const t = useText();
  const session = useSession();
  const id = useId();
  const { group, entry, descriptor } = row;
  const value = valueWith(entry, change);
  const issue = rowIssue(entry, change);
  const issueId = `${id}-issue`;
  const label = labelOf(descriptor, t);
  return (
    <div className="vnt-settings-row" data-setting={`${group}/${entry.key}`}>
      <div className="vnt-settings-row-label">
        <label htmlFor={id} title={label}>{label}</label>
        {entry.lockedByPolicy && <LockMark />}
      </div>
      <div className="vnt-settings-row-control">
        <Control id={id} row={row} value={value} issue={issue} describedBy={issue ? issueId : undefined}
          onChange={(next) => session.change(group, entry.key, next)} />
        {issue && <p id={issueId} className="vnt-field-error">{issue}</p>}
      </div>
      <div className="vnt-settings-row-marks">
        <SourceBadge entry={entry} />
        {change && (
          <Button size="xs" variant="outline" aria-label={t("settings.discardChange")}
            onClick={() => session.drop(changeId(group, entry.key))}>{t("settings.changed")}</Button>
        )}
        <Button size="iconSm" variant="ghost" aria-label={t("settings.reset")} title={t("settings.reset")} disabled={!canReset(entry)}
          onClick={() => session.reset(group, entry.key)}>{RESET_ICON}</Button>
      </div>
    </div>
  );
});

export function LockMark() {
  const t = useText();
  const text = t("settings.lockedByPolicy");
  return (
    <Tooltip content={text}>
      <span role="img" aria-label={text} tabIndex={0} className="vnt-settings-lock"><Lock aria-hidden="true" className="vnt-icon-xs" /></span>
    </Tooltip>
  );
}

export function SourceBadge({ entry }: { entry: SettingEntryRecord }) {
  const t = useText();
  if (entry.source === "default") return null;
  return <Badge tone={entry.source === "organization-policy" ? "warning" : "neutral"}>{t("settings.source", { source: entry.source })}</Badge>;
}

// The nearest ancestor that scrolls: the dialog's content column.
function scrollParent(element: HTMLElement | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

// A row without an error line: the label kept to one line, the controls 2rem high and the row's
// padding, in the root font's units so that it follows the page's text size.
const PLAIN_ROW_REM = 3.5;
const SEPARATOR_PX = 1;

const rootFontPx = () => parseFloat(getComputedStyle(document.documentElement).fontSize) || 14;

// Rows drawn only near the visible part of the scrolled content (each row holds live controls,
// and a form or a search may list thousands). A row without an error line has the fixed height
// above and is never measured; only the rows that show an error line are, as they are drawn:
// reading each row as it scrolled in placed every row after it again on each frame of a scroll.
function SettingRows({ rows }: { rows: readonly FormRow[] }) {
  const list = useRef<HTMLDivElement>(null);
  const pending = useSessionState((s) => s.pending);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const [plainPx] = useState(() => PLAIN_ROW_REM * rootFontPx());
  useLayoutEffect(() => {
    const element = scrollParent(list.current);
    setScroller(element);
    if (!element) return;
    // Where the list starts within the scrolled content, again whenever what stands above it
    // changes size.
    const place = () => {
      if (!list.current) return;
      const at = list.current.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
      setMargin((old) => (Math.abs(old - at) < 1 ? old : at));
    };
    place();
    const observer = new ResizeObserver(place);
    observer.observe(element);
    for (const child of Array.from(element.children)) observer.observe(child);
    return () => observer.disconnect();
  }, []);
  // Stable while the rows are: the virtualiser places every row again whenever the key
  // function changes.
  const itemKey = useCallback((index: number) => `${rows[index].group}/${rows[index].entry.key}`, [rows]);
  const plainSize = useCallback((index: number) => plainPx + (index === 0 ? 0 : SEPARATOR_PX), [plainPx]);
  const virtualizer = useVirtualizer({ count: rows.length, getScrollElement: () => scroller, overscan: 16, scrollMargin: margin,
    estimateSize: plainSize, getItemKey: itemKey });
  const items = virtualizer.getVirtualItems();
  const changes = items.map((item) => pending[changeId(rows[item.index].group, rows[item.index].entry.key)]);
  const issues = items.map((item, i) => rowIssue(rows[item.index].entry, changes[i]) !== null);
  // A row whose error line went away while it was out of view (no longer observed) takes the
  // plain height back from the size measured with it.
  useLayoutEffect(() => {
    items.forEach((item, i) => {
      if (!issues[i] && item.size !== plainSize(item.index)) virtualizer.resizeItem(item.index, plainSize(item.index));
    });
  });
  return (
    <div ref={list} className="vnt-settings-form vnt-settings-form-window" style={{ height: virtualizer.getTotalSize() }}>
      {items.map((item, i) => (
        <div key={item.key} data-index={item.index} data-issue={issues[i] ? "" : undefined} ref={issues[i] ? virtualizer.measureElement : undefined}
          className="vnt-settings-slot" style={{ transform: `translateY(${item.start - margin}px)`, height: issues[i] ? undefined : plainSize(item.index) }}>
          <SettingRow row={rows[item.index]} change={changes[i]} />
        </div>
      ))}
    </div>
  );
}

function NothingHere() {
  const t = useText();
  return <EmptyState title={t("settings.emptyGroupTitle")} body={t("settings.emptyGroupBody")} className="vnt-settings-empty" />;
}

const NONE: readonly string[] = [];

// The form of one back-end group; `without` leaves out entries another control of the page edits.
// `alone`: the form is all the page holds, so an empty one says there is nothing to configure;
// beside other content it says nothing.
export function GroupForm({ backend, without = NONE, alone = true }: { backend: string; without?: readonly string[]; alone?: boolean }) {
  const rows = useSessionState((s) => s.rows);
  const shown = useMemo(() => (rows.state === "ready" ? formRows(rows.value, backend).filter((row) => !without.includes(row.entry.key)) : []),
    [rows, backend, without]);
  // A failed read of the settings is its error, never a group with nothing in it.
  if (rows.state === "failed") return <p className="vnt-field-error" role="alert">{errorText(rows.error)}</p>;
  if (rows.state !== "ready") return null;
  if (shown.length === 0) return alone ? <NothingHere /> : null;
  return <SettingRows rows={shown} />;
}

export function SearchResults({ text, onOpenGroup }: { text: string; onOpenGroup(id: SettingsGroupId): void }) {
  const t = useText();
  const rows = useSessionState((s) => s.rows);
  const pending = useSessionState((s) => s.pending);
  const found = useMemo(() => (rows.state === "ready" ? searchSettings(rows.value, text, pending) : []), [rows, text, pending]);
  const pages = useMemo(() => searchGroupPages(text, t), [text, t]);
  if (found.length === 0 && pages.length === 0) return <p className="vnt-settings-no-match" role="status">{t("settings.noMatch")}</p>;
  return (
    <div className="vnt-settings-results">
      {pages.length > 0 && (
        <section aria-label={t("settings.searchSections")} className="vnt-settings-result-group">
          <h3 className="vnt-settings-page-title">{t("settings.searchSections")}</h3>
          <ul className="vnt-settings-result-pages">
            {pages.map(({ id, matched }) => (
              <li key={id}>
                <Button size="sm" variant="ghost" onClick={() => onOpenGroup(id)}>{t(`settings.groups.${id}`)}</Button>
                {matched !== t(`settings.groups.${id}`) && <span className="vnt-muted">{matched}</span>}
              </li>
            ))}
          </ul>
        </section>
      )}
      {found.map(({ group, rows: matches }) => (
        <section key={group.id} aria-label={t(group.titleKey)} className="vnt-settings-result-group">
          <h3 className="vnt-settings-page-title">{t(group.titleKey)}</h3>
          <SettingRows rows={matches} />
        </section>
      ))}
    </div>
  );
}

export function FooterNote() {
  const t = useText();
  const state = useSessionState((s) => s);
  if (state.rows.state !== "ready") return null;
  const line = footerLine({ saveError: state.saveError, issueCount: validate(state.rows.value, state.pending).length,
    pendingCount: Object.keys(state.pending).length, savedAt: state.savedAt });
  switch (line.kind) {
    case "error": return <p className="vnt-settings-footer-note vnt-field-error" role="alert">{line.text}</p>;
    case "issues": return <p className="vnt-settings-footer-note vnt-field-error">{t("settings.fixHighlighted")}</p>;
    case "pending": return <p className="vnt-settings-footer-note" role="status">
      {t(line.count === 1 ? "settings.unsavedChangesOne" : "settings.unsavedChanges", { count: line.count })}</p>;
    case "saved": return <p className="vnt-settings-footer-note" role="status"><Check aria-hidden="true" className="vnt-icon-sm" />{t("settings.saved")}</p>;
    case "local": return <p className="vnt-settings-footer-note vnt-muted">{t("settings.storedLocally")}</p>;
  }
}

export function FooterButtons() {
  const t = useText();
  const session = useSession();
  const state = useSessionState((s) => s);
  if (state.rows.state !== "ready") return null;
  const pendingCount = Object.keys(state.pending).length;
  const issues = validate(state.rows.value, state.pending).length;
  return (
    <>
      <Button variant="ghost" disabled={pendingCount === 0 || state.saving} onClick={() => session.discard()}>{t("settings.discard")}</Button>
      <Button variant="primary" loading={state.saving} disabled={pendingCount === 0 || issues > 0}
        onClick={() => { void session.save(); }}>{t("settings.saveChanges")}</Button>
    </>
  );
}
