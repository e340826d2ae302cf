// The sharing room (src/sharing/*_commands.cpp): the share commands that need the core's own
// state around the sharing service's client (sharing.h, which app-core.h hands out and which
// serves every other share command itself). Each runs only the checks that need that state,
// then hands its arguments unchanged to the client (or, for the tree reads, to the client's
// walks of the resolved repository) and answers its result or error unchanged; a failed check
// sends nothing and writes nothing. Both commands of a preview and apply pair run the same
// checks. Each blocks its thread for the service exchange or the walk's Git.
//
// The emergency stops (deletion, revocation and branch removal always; a grant update that
// only pauses or revokes; a settings update that only pauses) first require an organization
// id that is not blank once Unicode white space is trimmed (VNT-OPERATION-0002 "an emergency
// stop names the organization that owns the share") and a signed-in account (VNT-CLOUD-0401),
// before any check of the client.
#pragma once

#include <string_view>
#include <vector>

#include "vantorel/app-core/room.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::core {

class ShareServiceClient;
namespace providers {
class ProviderService;
}

class ShareCommands : Room {
 public:
  explicit ShareCommands(const AppCore& core);

  // The shares of the repository's linked provider repository, in this order of checks: the
  // catalogue (VNT-REPO-DISCOVERY-0001, signed in or not), the signed-in account, which must be
  // `account_id` byte for byte, the repository resolved, its provider link ("origin", or the
  // only one whatever its name; none: "this repository has no current provider link; relink
  // its source before listing shares"), a GitHub or GitLab connection, the source key of the
  // connection's origin; then the client's listing, which rewrites the context's cache rows.
  Result<share::ShareList> share_list(std::string_view account_id,
                                                        std::string_view org_id,
                                                        std::string_view repo_id) const;
  // An emergency stop when the change is "pause" with no name, mode, evidence, consent or
  // push target.
  Result<share::ShareMutationPreview> share_preview_settings(
      std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const;
  Result<share::ShareOperation> share_update_settings(std::string_view org_id,
                                                      std::string_view share_id,
                                                      share::ShareSettingsUpdate request) const;
  // Emergency stops.
  Result<share::ShareMutationPreview> share_preview_delete(std::string_view org_id,
                                                           std::string_view share_id,
                                                           share::ShareDeleteRequest request) const;
  Result<share::ShareOperation> share_delete(std::string_view org_id, std::string_view share_id,
                                             share::ShareDeleteRequest request) const;
  Result<share::ShareMutationPreview> share_preview_revoke(std::string_view org_id,
                                                           std::string_view share_id,
                                                           share::ShareRevokeRequest request) const;
  Result<share::ShareOperation> share_revoke(std::string_view org_id, std::string_view share_id,
                                             share::ShareRevokeRequest request) const;
  // Emergency stops.
  Result<share::ShareMutationPreview> share_preview_branch_remove(
      std::string_view org_id, std::string_view share_id, std::string_view branch_id,
      share::ShareBranchRemoveRequest request) const;
  Result<share::ShareOperation> share_branch_remove(std::string_view org_id,
                                                    std::string_view share_id,
                                                    std::string_view branch_id,
                                                    share::ShareBranchRemoveRequest request) const;
  // An emergency stop when the action is "pause" or "revoke" with no role and no "expiresAt"
  // member (null counts as one).
  Result<share::ShareMutationPreview> share_preview_grant_update(
      std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const;
  Result<share::ShareOperation> share_grant_update(std::string_view org_id,
                                                   std::string_view share_id,
                                                   share::ShareGrantUpdate request) const;
  // The request's repository must be catalogued (VNT-REPO-DISCOVERY-0001) before the client
  // checks the account and the provider.
  Result<share::ShareSourceAuthorityAttempt> share_source_authority_start(
      share::ShareSourceAuthorityStart request) const;

  // The local tree reads: the repository resolved first, then the client's walk of its Git
  // data; `org_id` plays no part. A folder listing stays open between pages under the
  // request's requestId; the other walks end within their call.
  Result<share::ShareTreePage> share_tree_children(std::string_view org_id,
                                                   std::string_view repo_id,
                                                   share::ShareTreeRequest request) const;
  Result<share::ShareTreeSearchResult> share_tree_search(
      std::string_view org_id, std::string_view repo_id,
      share::ShareTreeSearchRequest request) const;
  Result<share::ShareManifestPreview> share_preview_manifest(
      std::string_view org_id, std::string_view repo_id, share::ShareManifestRequest request) const;
  Result<share::ShareSourceReviewSnapshot> share_source_review_snapshot(
      std::string_view org_id, std::string_view repo_id, std::string_view remote_name,
      std::string_view source_branch) const;
  // Ends every open folder listing whose latest page carried `request_id`, waiting for a
  // page being served; none open is no failure. Never fails.
  void share_tree_cancel(std::string_view request_id) const;

 private:
  const store::AppStore& store_;
  cloud::CloudSync* cloud_;
  providers::ProviderService* providers_;
  ShareServiceClient* sharing_;
};

}  // namespace vnt::core
