// The share mode's centred states: an icon (a spinner while busy, announced politely), the
// title, the help text and an optional row of actions.
import { Share2 } from "lucide-react";
import type { ReactNode } from "react";
import { Spinner } from "../../kit/elements/Feedback";
import { PlaceholderBlock } from "../../kit/elements/Feedback";

export function ShareEmptyState({ title, help, error, action, busy = false, icon }: {
  title: ReactNode; help?: ReactNode; error?: string; action?: ReactNode; busy?: boolean; icon?: ReactNode;
}) {
  return (
    <div className="vnt-share-empty" role={busy ? "status" : undefined} aria-live={busy ? "polite" : undefined}>
      <div className="vnt-share-empty-icon" aria-hidden="true">{busy ? <Spinner inline /> : icon ?? <Share2 className="vnt-icon-md" />}</div>
      <h2 className="vnt-share-empty-title">{title}</h2>
      {help && <p className="vnt-share-empty-help">{help}</p>}
      {error && <p className="vnt-field-error" role="alert">{error}</p>}
      {action && <div className="vnt-share-empty-actions">{action}</div>}
    </div>
  );
}

// Grey blocks standing for what is being read.
export function ShareLoading({ label, blocks }: { label: string; blocks: number }) {
  return (
    <div className="vnt-share-loading" role="status" aria-label={label} aria-busy="true">
      {Array.from({ length: blocks }, (_, i) => <PlaceholderBlock key={i} className="vnt-share-loading-block" />)}
    </div>
  );
}
