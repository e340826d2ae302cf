// One submitted share change as a list item (the share detail's activity lists them).
import { Button } from "../../kit/elements/Button";
import { Spinner } from "../../kit/elements/Feedback";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import type { TrackedShareOperation } from "./tracker";
import { trackedRowModel, type TrackedRowButton } from "./trackedRow";

const BUTTON_KEYS: Readonly<Record<TrackedRowButton, string>> = {
  refresh: "common.refresh", openRecipients: "share.detail.operationOpenRecipients", openScope: "share.detail.operationOpenScope",
  openBranches: "share.detail.operationOpenBranches", dismiss: "share.detail.operationDismiss",
};

export interface TrackedShareOperationRowProps {
  tracked: TrackedShareOperation;
  unreachable?: boolean;
  onDismiss(): void;
  onOpenRecipients?(): void;
  onOpenScope?(): void;
  onOpenBranches?(): void;
  onRefreshNow(): void;
}

export function TrackedShareOperationRow({ tracked, unreachable = false, onDismiss, onOpenRecipients, onOpenScope, onOpenBranches,
  onRefreshNow }: TrackedShareOperationRowProps) {
  const t = useText();
  const model = trackedRowModel(tracked, unreachable, t, formatDateTime);
  const actions: Record<TrackedRowButton, (() => void) | undefined> = {
    refresh: onRefreshNow, openRecipients: onOpenRecipients, openScope: onOpenScope, openBranches: onOpenBranches, dismiss: onDismiss,
  };
  return (
    <li className="vnt-share-operation">
      <p className={cx("vnt-share-operation-head", model.danger && "vnt-share-danger-text")}>{model.headline}</p>
      {model.result && <p className="vnt-share-note">{model.result}</p>}
      {model.finalizing && (
        <div className="vnt-share-operation-finalizing" role="status">
          <p className="vnt-share-status"><Spinner inline label={model.finalizing.title} />{model.finalizing.title}</p>
          <p className="vnt-share-note">{model.finalizing.body}</p>
        </div>
      )}
      {model.notice && <p className="vnt-share-note">{model.notice}</p>}
      {model.technical && (
        <details className="vnt-share-details">
          <summary>{t("share.detail.operationTechnicalDetails")}</summary>
          <p className="vnt-share-path">{model.technical}</p>
        </details>
      )}
      {model.checked && <p className="vnt-share-note">{model.checked}{model.pollFailed && ` ${model.pollFailed}`}</p>}
      <div className="vnt-share-operation-actions">
        {model.buttons.map((button) => actions[button] && (
          <Button key={button} size="sm" variant={button === "dismiss" ? "ghost" : "secondary"} onClick={actions[button]}>{t(BUTTON_KEYS[button])}</Button>
        ))}
      </div>
    </li>
  );
}
