// The icon of an operation's status: spinning while it runs.
import { CircleAlert, CircleCheck, CircleX, Loader2, RotateCcw, TriangleAlert } from "lucide-react";
import type { OperationRecord } from "../../bridge/records";
import { RUNNING_STATUSES } from "./homeModel";

export function OperationStatusIcon({ status }: { status: OperationRecord["status"] }) {
  if (RUNNING_STATUSES.has(status)) return <Loader2 aria-hidden="true" className="vnt-icon-sm vnt-op-spin" />;
  if (status === "succeeded") return <CircleCheck aria-hidden="true" className="vnt-icon-sm vnt-op-pass" />;
  if (status === "partially-succeeded" || status === "requires-intervention") return <TriangleAlert aria-hidden="true" className="vnt-icon-sm vnt-op-warn" />;
  if (status === "failed") return <CircleX aria-hidden="true" className="vnt-icon-sm vnt-op-fail" />;
  if (status === "rolled-back" || status === "compensated") return <RotateCcw aria-hidden="true" className="vnt-icon-sm" />;
  return <CircleAlert aria-hidden="true" className="vnt-icon-sm" />;
}
