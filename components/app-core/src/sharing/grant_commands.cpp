// The share commands of recipients: grants added and changed (a pause or revocation alone
// being an emergency stop), invitations resent and accepted, and the recipient's own access
// tokens minted and revoked.
#include "vantorel/app-core/app-core.h"

#include <utility>

#include "emergency_stop.h"
#include "vantorel/app-core/sharing.h"

namespace vnt::core {

using sharing::is_emergency_stop;
using sharing::share_require_org_and_session;

Result<share::ShareMutationPreview> AppCore::share_preview_grant_add(
    std::string_view org_id, std::string_view share_id, share::ShareGrantAdd request) const {
  return sharing_->preview_grant_add(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_grant_add(std::string_view org_id,
                                                       std::string_view share_id,
                                                       share::ShareGrantAdd request) const {
  return sharing_->change_grant(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_grant_update(
    std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_grant_update(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_grant_update(std::string_view org_id,
                                                          std::string_view share_id,
                                                          share::ShareGrantUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->change_grant(org_id, share_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_invite_resend(
    std::string_view org_id, std::string_view share_id, std::string_view grant_id,
    share::ShareInvitationResendRequest request) const {
  return sharing_->preview_invite_resend(org_id, share_id, grant_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_invite_resend(
    std::string_view org_id, std::string_view share_id, std::string_view grant_id,
    share::ShareInvitationResendRequest request) const {
  return sharing_->resend_invite(org_id, share_id, grant_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_invitation_accept(
    share::ShareInvitationAcceptRequest request) const {
  return sharing_->preview_invitation_accept(std::move(request));
}

Result<share::ShareOperation> AppCore::share_invitation_accept(
    share::ShareInvitationAcceptRequest request) const {
  return sharing_->accept_invitation(std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_received_token_mint(
    std::string_view grant_id, share::ShareAccessTokenMintRequest request) const {
  return sharing_->preview_token_mint(grant_id, std::move(request));
}

Result<share::ShareAccessTokenMinted> AppCore::share_received_token_mint(
    std::string_view grant_id, share::ShareAccessTokenMintRequest request) const {
  return sharing_->mint_token(grant_id, std::move(request));
}

Result<share::ShareMutationPreview> AppCore::share_preview_received_token_revoke(
    std::string_view grant_id, std::string_view token_id,
    share::ShareAccessTokenRevokeRequest request) const {
  return sharing_->preview_token_revoke(grant_id, token_id, std::move(request));
}

Result<share::ShareOperation> AppCore::share_received_token_revoke(
    std::string_view grant_id, std::string_view token_id,
    share::ShareAccessTokenRevokeRequest request) const {
  return sharing_->revoke_token(grant_id, token_id, std::move(request));
}

}  // namespace vnt::core
