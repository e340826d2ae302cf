// The share commands that change a share: creation, settings, rules, deletion, revocation,
// sync, delivery retry, branches and finding acknowledgements, each a preview and an apply
// with the same checks. The emergency stops among them require an organization and a
// signed-in account before the client judges anything.
#include "vantorel/app-core/app-core.h"

#include <utility>

#include "emergency_stop.h"
#include "vantorel/app-core/sharing.h"

namespace vnt::core {

using sharing::is_emergency_stop;
using sharing::share_require_org_and_session;

Result<share::ShareMutationPreview> AppCore::share_preview_create(
    share::ShareCreateRequest request) const {
  return sharing_->preview_create(std::move(request));
}

Result<share::ShareOperation> AppCore::share_create(share::ShareCreateRequest request) const {
  return sharing_->create_share(std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_settings(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_update_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->update_settings(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_rules(
    std::string_view org_id, std::string_view share_id, share::ShareRulesUpdate request) const {
  return sharing_->preview_rules(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_update_rules(std::string_view org_id,
                                                          std::string_view share_id,
                                                          share::ShareRulesUpdate request) const {
  return sharing_->update_rules(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_delete(
    std::string_view org_id, std::string_view share_id, share::ShareDeleteRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_delete(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_delete(std::string_view org_id,
                                                    std::string_view share_id,
                                                    share::ShareDeleteRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->delete_share(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_revoke(
    std::string_view org_id, std::string_view share_id, share::ShareRevokeRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_revoke(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_revoke(std::string_view org_id,
                                                    std::string_view share_id,
                                                    share::ShareRevokeRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->revoke_share(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_sync(
    std::string_view org_id, std::string_view share_id, share::ShareSyncRequest request) const {
  return sharing_->preview_sync(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_sync_now(std::string_view org_id,
                                                      std::string_view share_id,
                                                      share::ShareSyncRequest request) const {
  return sharing_->sync_share(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_delivery_retry(
    std::string_view org_id, std::string_view share_id,
    share::ShareDeliveryRetryRequest request) const {
  return sharing_->preview_delivery_retry(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_delivery_retry(
    std::string_view org_id, std::string_view share_id,
    share::ShareDeliveryRetryRequest request) const {
  return sharing_->retry_delivery(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_branch_add(
    std::string_view org_id, std::string_view share_id,
    share::ShareBranchAddRequest request) const {
  return sharing_->preview_branch_add(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_branch_add(std::string_view org_id,
                                                        std::string_view share_id,
                                                        share::ShareBranchAddRequest request) const {
  return sharing_->add_branch(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_branch_remove(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_branch_remove(org_id, share_id, branch_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_branch_remove(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->remove_branch(org_id, share_id, branch_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_finding_acknowledge(
    std::string_view org_id, std::string_view share_id,
    share::FindingAcknowledgement request) const {
  return sharing_->preview_finding_acknowledge(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_finding_acknowledge(
    std::string_view org_id, std::string_view share_id,
    share::FindingAcknowledgement request) const {
  return sharing_->acknowledge_finding(org_id, share_id, std::move(request));
}

}  // namespace vnt::core
