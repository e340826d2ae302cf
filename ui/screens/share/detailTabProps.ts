// What the share detail's frame gives its tabs and dialogs, apart from the table that lists them,
// so that a tab can name its props without importing every other tab.
import type { ReactNode } from "react";
import type { ShareDetail } from "../../bridge/records";
import type { ShareConfirmationRequest } from "./protocol";
import type { TrackedShareOperation } from "./tracker";

export type ShareDetailTabId = "scope" | "branches" | "recipients" | "activity" | "settings";
export type ShareDetailDialogId = "quickShare" | "branchAdd";

// What every tab is given by the frame.
export interface ShareDetailTabProps {
  accountId: string;
  orgId: string;
  repositoryId: string;
  detail: ShareDetail;
  // The share is revoked or being deleted.
  terminal: boolean;
  // The tab may only show: a terminal share's files, people and activity.
  readOnly: boolean;
  // Hands a change to the frame's confirmation dialog.
  confirm(request: ShareConfirmationRequest): void;
  openTab(tab: ShareDetailTabId): void;
  // Whether this version has the tab's panel.
  tabAvailable(tab: ShareDetailTabId): boolean;
  openDialog(dialog: ShareDetailDialogId): void;
  // The tracked operations of this share, newest first.
  tracked: readonly TrackedShareOperation[];
  // The blocks the frame prepares for the Activity tab: the submitted changes and the access
  // update details (null when there is neither).
  activityBlocks: ReactNode;
  reload(): void;
}

// What a dialog of the frame is given; it is shown only while no confirmation is, and stays
// mounted (closed) under one, so that it keeps what the person entered.
export interface ShareDetailDialogProps {
  open: boolean;
  accountId: string;
  orgId: string;
  repositoryId: string;
  detail: ShareDetail;
  confirm(request: ShareConfirmationRequest): void;
  onClose(): void;
}
