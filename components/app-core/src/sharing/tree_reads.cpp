// The client's local reads of a repository's pinned tree: the walks of the sharing engine on
// the client's own folder listings, a folder page keyed to the signed-in account.
#include "vantorel/app-core/sharing.h"

#include <string>

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {

Result<share::ShareTreePage> ShareServiceClient::list_tree_children(
    const git::GitContext& repository, const share::ShareTreeRequest& request) const {
  VNT_TRY(std::optional<std::string> signed_in, cloud_->cached_account_id());
  return share::list_share_tree_children(repository, *folder_listings_, signed_in.value_or(""),
                                         request);
}

Result<share::ShareTreeSearchResult> ShareServiceClient::search_tree(
    const git::GitContext& repository, const share::ShareTreeSearchRequest& request) const {
  return share::search_share_tree(repository, *folder_listings_, request);
}

Result<share::ShareManifestPreview> ShareServiceClient::preview_manifest(
    const git::GitContext& repository, const share::ShareManifestRequest& request) const {
  return share::preview_share_manifest(repository, *folder_listings_, request);
}

Result<share::ShareSourceReviewSnapshot> ShareServiceClient::source_review_snapshot(
    const git::GitContext& repository, std::string_view remote_name,
    std::string_view source_branch) const {
  return share::share_source_review_snapshot(repository, remote_name, source_branch);
}

}  // namespace vnt::core
