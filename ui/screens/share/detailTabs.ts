// The share detail's tabs and dialogs: one entry each, in the order shown. An entry without a
// panel (or dialog) is listed and disabled as not in this version yet; a tab restarts whenever
// its `restartOn` value of the detail changes.
import type { ComponentType, ReactNode } from "react";
import type { ShareDetail } from "../../bridge/records";
import type { ShareConfirmationRequest } from "./protocol";
import { BranchAddDialog } from "./BranchAddDialog";
import { QuickShareDialog } from "./QuickShareDialog";
import { ShareBranchesTab } from "./ShareBranchesTab";
import { ShareRecipientsTab } from "./ShareRecipientsTab";
import { ShareActivityPanel } from "./ShareActivityTab";
import { ShareScopeTab } from "./ShareScopeTab";
import { ShareSettingsPanel } from "./ShareSettingsTab";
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

export interface ShareDetailTab {
  id: ShareDetailTabId;
  labelKey: string;
  Panel: ComponentType<ShareDetailTabProps> | null;
  readOnlyWhenTerminal: boolean;
  restartOn?(detail: ShareDetail): string | number;
}

export const SHARE_DETAIL_TABS: readonly ShareDetailTab[] = [
  { id: "scope", labelKey: "share.detail.tabScope", Panel: ShareScopeTab, readOnlyWhenTerminal: true,
    restartOn: (detail) => detail.latestRulesGeneration },
  { id: "branches", labelKey: "share.detail.tabBranches", Panel: ShareBranchesTab, readOnlyWhenTerminal: false },
  { id: "recipients", labelKey: "share.detail.tabRecipients", Panel: ShareRecipientsTab, readOnlyWhenTerminal: true,
    restartOn: (detail) => detail.updatedAt },
  { id: "activity", labelKey: "share.detail.tabActivity", Panel: ShareActivityPanel, readOnlyWhenTerminal: true,
    restartOn: (detail) => detail.activeRulesGeneration },
  { id: "settings", labelKey: "share.detail.tabSettings", Panel: ShareSettingsPanel, readOnlyWhenTerminal: false,
    restartOn: (detail) => detail.updatedAt },
];

export const SHARE_DETAIL_DIALOGS: readonly { id: ShareDetailDialogId; Dialog: ComponentType<ShareDetailDialogProps> | null }[] = [
  { id: "quickShare", Dialog: QuickShareDialog },
  { id: "branchAdd", Dialog: BranchAddDialog },
];

// A tab's panel is made anew whenever this changes.
export const tabPanelKey = (tab: Pick<ShareDetailTab, "id" | "restartOn">, detail: ShareDetail) => `${tab.id}:${tab.restartOn?.(detail) ?? ""}`;

export const detailTab = (id: ShareDetailTabId) => SHARE_DETAIL_TABS.find((tab) => tab.id === id);
export const tabAvailable = (id: ShareDetailTabId) => !!detailTab(id)?.Panel;
export const dialogAvailable = (id: ShareDetailDialogId) => !!SHARE_DETAIL_DIALOGS.find((entry) => entry.id === id)?.Dialog;
