// The grant updates, a pause or revocation alone being an emergency stop. The other commands
// of recipients (grants added, invitations, the recipient's own access tokens) are the
// client's own.
#include "vantorel/app-core/share_commands.h"

#include "vantorel/app-core/app-core.h"

#include <utility>

#include "emergency_stop.h"
#include "vantorel/app-core/sharing.h"

namespace vnt::core {

using sharing::is_emergency_stop;
using sharing::share_require_org_and_session;

Result<share::ShareMutationPreview> ShareCommands::share_preview_grant_update(
    std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->preview_grant_update(org_id, share_id, std::move(request));
}

Result<share::ShareOperation> ShareCommands::share_grant_update(
    std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const {
  if (is_emergency_stop(request)) VNT_TRY_VOID(share_require_org_and_session(*cloud_, org_id));
  return sharing_->change_grant(org_id, share_id, std::move(request));
}

}  // namespace vnt::core
