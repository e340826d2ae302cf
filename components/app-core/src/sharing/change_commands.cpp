// The share changes that may be emergency stops (settings that only pause, deletion,
// revocation and branch removal), each a preview and an apply with the same checks: an
// organization and a signed-in account before the client judges anything. The other changes
// are the client's own.
#include "vantorel/app-core/share_commands.h"

#include "vantorel/app-core/app-core.h"

#include <utility>

#include "emergency_stop.h"
#include "vantorel/app-core/sharing.h"

namespace vnt::core {

using sharing::is_emergency_stop;
using sharing::share_require_org_and_session;

Result<share::ShareMutationPreview> ShareCommands::share_preview_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  // The request is inspected before it is moved into the client. A change that is no emergency
  // stop goes straight to the client, without the organization and session check here.
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_settings(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> ShareCommands::share_update_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  // The check is repeated on the apply because the account may have signed out since the preview;
  // neither call relies on the other having run.
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->update_settings(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> ShareCommands::share_preview_delete(
    std::string_view org_id, std::string_view share_id, share::ShareDeleteRequest request) const {
  // Deletion needs no is_emergency_stop question: the check applies to every delete request,
  // whatever it holds.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_delete(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> ShareCommands::share_delete(std::string_view org_id,
                                                          std::string_view share_id,
                                                          share::ShareDeleteRequest request) const {
  // A failed check returns before the client is called, so no deletion is attempted.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->delete_share(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> ShareCommands::share_preview_revoke(
    std::string_view org_id, std::string_view share_id, share::ShareRevokeRequest request) const {
  // The refusal for a missing organization or account comes before anything the client may say
  // about the share or the request.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_revoke(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> ShareCommands::share_revoke(std::string_view org_id,
                                                          std::string_view share_id,
                                                          share::ShareRevokeRequest request) const {
  // Same gate as the preview, so a revocation that could not be previewed for want of an account
  // is refused here for the same reason.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->revoke_share(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> ShareCommands::share_preview_branch_remove(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  // The gate looks at the organization and the session only; the share and branch ids are handed
  // to the client as they came.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_branch_remove(org_id, share_id, branch_id, std::move(request));
}

Result<share::ShareOperation> ShareCommands::share_branch_remove(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  // The gate runs again even after a successful preview, and the request is moved only once it has
  // passed.
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->remove_branch(org_id, share_id, branch_id, std::move(request));
}

}  // namespace vnt::core
