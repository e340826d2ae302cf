// The share building blocks that the share wizard, a share's Files tab and the branch-add
// dialog embed: the rule checks, the scope tree, and the manifest measurement with its review.
export * from "./rules";
export { scopeTreeStorageKey, type ScopeRowState } from "./scopeRows";
export { ShareScopeTree, type ShareScopeTreeProps } from "./ShareScopeTree";
export * from "./manifest";
export { ShareManifestMeasure, type ManifestClient, type MeasureSnapshot } from "./manifestMeasure";
export { useShareManifestMeasure, type ManifestMeasurement } from "./useShareManifestMeasure";
export { ShareBlockers } from "./ShareBlockers";
export { ShareFindingsReview, ShareUnprojectableNames } from "./ShareFindingsReview";
export { ShareReviewPanel, type ShareReviewPanelProps } from "./ShareReviewPanel";
// The share protocol, the tracker and the source proof that every share screen uses.
export * from "./requestIds";
export * from "./protocol";
export * from "./tracker";
export * from "./poller";
export * from "./proof";
export { ShareSourceProof, type ShareSourceProofResult, type SourceProofInputs } from "./sourceProof";
export { useShareSourceProof, type ShareSourceProofOptions } from "./useShareSourceProof";
export { ShareConfirmDialog, ShareMutationPreviewDetails } from "./ShareConfirmDialog";
export { TrackedShareOperationRow } from "./TrackedShareOperationRow";
export { ShareOperationPoller } from "./ShareOperationPoller";
export * from "./list";
export { ShareModeScreen } from "./ShareModeScreen";
export { ShareListPane } from "./ShareListPane";
export { ShareEmptyState } from "./ShareEmptyState";
// The share detail: its frame, the tab and dialog tables the tabs fill in, and the Files tab.
export * from "./detail";
export * from "./detailTabProps";
export * from "./detailTabs";
export { ShareDetailView, type ShareDetailViewProps } from "./ShareDetailView";
export { ShareScopeTab, type ShareScopeTabProps } from "./ShareScopeTab";
