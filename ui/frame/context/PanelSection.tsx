// A collapsible section of the context panel: its header button (chevron, title, count), an
// optional add button, and the body while open.
import { ChevronDown, ChevronRight, Plus } from "lucide-react";
import { useId, type ReactNode } from "react";
import { Button } from "../../kit/elements/Button";

export function PanelSection({ id, title, count, open, onToggle, add, children }: {
  id: string; title: string; count: number; open: boolean; onToggle(): void;
  add?: { label: string; run(): void; disabledReason?: string }; children: ReactNode;
}) {
  const bodyId = useId();
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <section className="vnt-panel-section" data-section={id} aria-label={title}>
      <div className="vnt-panel-section-header">
        <button type="button" className="vnt-panel-section-toggle" aria-expanded={open} aria-controls={bodyId} onClick={onToggle}>
          <Chevron aria-hidden="true" className="vnt-icon-sm" />
          <span className="vnt-panel-section-title">{title}</span>
          {count > 0 && <span className="vnt-panel-count">{count}</span>}
        </button>
        {add && (
          <Button variant="ghost" size="iconXs" className="vnt-panel-add" aria-label={add.label} onClick={add.run}
            disabledReason={add.disabledReason}><Plus aria-hidden="true" className="vnt-icon-sm" /></Button>
        )}
      </div>
      {open && <div id={bodyId} className="vnt-panel-section-body">{children}</div>}
    </section>
  );
}
