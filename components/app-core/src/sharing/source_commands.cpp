// The share commands of a draft's source that need the catalogue: the source authority's
// start, and the local reads of the repository's pinned tree (folder pages, path search, the
// manifest preview, the review snapshot) with the cancel of an open listing. The review and
// the authority's status and cancel are the client's own.
#include "vantorel/app-core/share_commands.h"

#include "vantorel/app-core/app-core.h"

#include <utility>

#include "vantorel/app-core/sharing.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

Result<share::ShareSourceAuthorityAttempt> ShareCommands::share_source_authority_start(
    share::ShareSourceAuthorityStart request) const {
  VNT_TRY(auto catalogued, discovery::catalogue::get_repository(store_, request.repository_id));
  if (!catalogued) return repository_not_catalogued_error(request.repository_id);
  return sharing_->start_source_authority(std::move(request));
}

// The organization a draft is prepared for names nothing the walks read.

Result<share::ShareTreePage> ShareCommands::share_tree_children(
    std::string_view, std::string_view repo_id, share::ShareTreeRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->list_tree_children(resolved.context, request);
}

Result<share::ShareTreeSearchResult> ShareCommands::share_tree_search(
    std::string_view, std::string_view repo_id, share::ShareTreeSearchRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->search_tree(resolved.context, request);
}

Result<share::ShareManifestPreview> ShareCommands::share_preview_manifest(
    std::string_view, std::string_view repo_id, share::ShareManifestRequest request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->preview_manifest(resolved.context, request);
}

Result<share::ShareSourceReviewSnapshot> ShareCommands::share_source_review_snapshot(
    std::string_view, std::string_view repo_id, std::string_view remote_name,
    std::string_view source_branch) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  return sharing_->source_review_snapshot(resolved.context, remote_name, source_branch);
}

void ShareCommands::share_tree_cancel(std::string_view request_id) const {
  // How many listings went is no answer: a cancel of nothing open is as good as any.
  (void)sharing_->folder_listings().cancel_request(request_id);
}

}  // namespace vnt::core
