// What one tracked share change shows: its first line by state, a result or reason line, the
// finalizing and placement cases with their technical details, when it was last checked, and
// which buttons it offers.
import type { Translate } from "../../text";
import { isFinalizingCode, isTerminal, kindLabel, shareReasonText, stateLabel } from "./protocol";
import type { TrackedShareOperation } from "./tracker";

export type TrackedRowButton = "refresh" | "openRecipients" | "openScope" | "openBranches" | "dismiss";

export interface TrackedRowModel {
  headline: string;
  danger: boolean;
  result: string | null;
  finalizing: { title: string; body: string } | null;
  notice: string | null;
  technical: string | null;
  checked: string | null;
  pollFailed: string | null;
  buttons: TrackedRowButton[];
}

const PLACEMENT = "native-projection-placement-unavailable";

export function trackedRowModel(tracked: TrackedShareOperation, unreachable: boolean, t: Translate,
  time: (iso: string) => string): TrackedRowModel {
  const { operation } = tracked;
  const kind = kindLabel(operation.kind, t);
  const submitted = time(tracked.submittedAt);
  const terminal = isTerminal(operation);
  const headline = operation.state === "succeeded" ? t("share.detail.operationRowSucceeded", { kind, time: submitted })
    : operation.state === "failed" ? t("share.detail.operationRowFailed", { kind, time: submitted })
      : operation.state === "compensated" ? t("share.detail.operationRowCompensated", { kind, time: submitted })
        : t("share.detail.operationRow", { kind, state: stateLabel(operation.state, t), time: submitted });
  const errorCode = operation.errorCode?.trim() || null;
  const resultCode = operation.resultCode?.trim() || null;
  const finalizing = !terminal && isFinalizingCode(errorCode);
  const placement = !finalizing && errorCode === PLACEMENT;
  const joined = (parts: (string | null)[]) => parts.filter((part): part is string => !!part).join(" · ");

  const buttons: TrackedRowButton[] = [];
  if (!terminal) buttons.push("refresh");
  if (operation.state === "failed") {
    if (operation.kind === "grant" || operation.kind === "invite-resend") buttons.push("openRecipients");
    if (operation.kind === "rules") buttons.push("openScope");
    if (operation.kind === "branch-add" || operation.kind === "branch-remove") buttons.push("openBranches");
  }
  if (terminal) buttons.push("dismiss");

  return {
    headline,
    danger: operation.state === "failed",
    result: resultCode && operation.state !== "failed" && !finalizing && !placement
      ? t("share.detail.operationResult", { reason: shareReasonText(resultCode, t) }) : null,
    finalizing: finalizing ? { title: t("share.detail.finalizingTitle"), body: t("share.detail.finalizingBody") } : null,
    notice: placement ? t("share.detail.operationPlacementBlocked")
      : !finalizing && errorCode ? t("share.detail.operationError", { reason: shareReasonText(errorCode, t) }) : null,
    technical: finalizing ? joined([resultCode, errorCode, operation.id]) : placement ? joined([errorCode, operation.id]) : null,
    checked: terminal ? null : t("share.detail.operationRowChecked", { time: time(tracked.observedAt) }),
    pollFailed: !terminal && (tracked.checkFailed || unreachable) ? t("share.detail.operationPollFailed") : null,
    buttons,
  };
}
