// The share detail's tabs and dialogs: one entry each, in the order shown. An entry without a
// panel (or dialog) is listed and disabled as not in this version yet; a tab restarts whenever
// its `restartOn` value of the detail changes.
import type { ComponentType } from "react";
import type { ShareDetail } from "../../bridge/records";
import { BranchAddDialog } from "./BranchAddDialog";
import { QuickShareDialog } from "./QuickShareDialog";
import { ShareBranchesTab } from "./ShareBranchesTab";
import { ShareRecipientsTab } from "./ShareRecipientsTab";
import { ShareActivityPanel } from "./ShareActivityTab";
import { ShareScopeTab } from "./ShareScopeTab";
import { ShareSettingsPanel } from "./ShareSettingsTab";
import type { ShareDetailDialogId, ShareDetailDialogProps, ShareDetailTabId, ShareDetailTabProps } from "./detailTabProps";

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
