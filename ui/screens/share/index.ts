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
