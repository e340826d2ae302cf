// The share commands of a draft's source: the source review and source authority exchanges
// with the service, and the local reads of the repository's pinned tree (folder pages, path
// search, the manifest preview, the review snapshot) with the cancel of an open listing.
#include "vantorel/app-core/app-core.h"

#include <utility>

#include "vantorel/app-core/sharing.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

Result<share::ShareSourceReviewReceipt> AppCore::share_source_review(
    std::string_view org_id, share::ShareSourceReviewRequest request) const {
  return sharing_->submit_source_review(org_id, std::move(request));
}

Result<share::ShareSourceAuthorityAttempt> AppCore::share_source_authority_start(
    share::ShareSourceAuthorityStart request) const {
  VNT_TRY(auto catalogued, discovery::catalogue::get_repository(store_, request.repository_id));
  if (!catalogued) return repository_not_catalogued_error(request.repository_id);
  return sharing_->start_source_authority(std::move(request));
}

Result<share::ShareSourceAuthorityAttempt> AppCore::share_source_authority_status(
    std::string_view org_id, std::string_view attempt_id) const {
  return sharing_->source_authority_status(org_id, attempt_id);
}

Result<share::ShareSourceAuthorityAttempt> AppCore::share_source_authority_cancel(
    std::string_view org_id, std::string_view attempt_id,
    share::ShareSourceAuthorityCancel request) const {
  return sharing_->cancel_source_authority(org_id, attempt_id, std::move(request));
}

// The organization a draft is prepared for names nothing the walks read.

Result<share::ShareTreePage> AppCore::share_tree_children(std::string_view,
                                                          std::string_view repo_id,
                                                          share::ShareTreeRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->list_tree_children(resolved.context, request);
}

Result<share::ShareTreeSearchResult> AppCore::share_tree_search(
    std::string_view, std::string_view repo_id, share::ShareTreeSearchRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->search_tree(resolved.context, request);
}

Result<share::ShareManifestPreview> AppCore::share_preview_manifest(
    std::string_view, std::string_view repo_id, share::ShareManifestRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->preview_manifest(resolved.context, request);
}

Result<share::ShareSourceReviewSnapshot> AppCore::share_source_review_snapshot(
    std::string_view, std::string_view repo_id, std::string_view remote_name,
    std::string_view source_branch) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->source_review_snapshot(resolved.context, remote_name, source_branch);
}

void AppCore::share_tree_cancel(std::string_view request_id) const {
  // How many listings went is no answer: a cancel of nothing open is as good as any.
  (void)sharing_->folder_listings().cancel_request(request_id);
}

}  // namespace vnt::core
