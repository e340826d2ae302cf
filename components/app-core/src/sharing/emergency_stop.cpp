/*
 * Recognises updates that do nothing but stop sharing, and gives them an early check of
 * organization and session that the grant commands run before handing the request to the client.
 */
#include "emergency_stop.h"

#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core::sharing {

bool is_emergency_stop(const share::ShareGrantUpdate& request) {
  const share::ShareGrantChange& change = request.change;
  const bool stops = change.action == share::ShareGrantAction::Pause ||
                     change.action == share::ShareGrantAction::Revoke;
  // An added role or expiry makes it an ordinary update, even when the action is Revoke.
  return stops && !change.role && !change.expires_at;
}

bool is_emergency_stop(const share::ShareSettingsUpdate& request) {
  const share::ShareSettingsChange& change = request.change;
  // One extra field is enough to fail: a pause that also renames the share returns false.
  return change.action == share::ShareSettingsAction::Pause && !change.name && !change.mode &&
         !change.source_authority_evidence_id && !change.ci_consent_id &&
         !change.recipient_push_target;
}

Result<void> share_require_org_and_session(const cloud::CloudSync& cloud, std::string_view org_id) {
  if (text::trim_unicode_whitespace(org_id).empty())
    return invalid_request_error("an emergency stop names the organization that owns the share");
  VNT_TRY(auto signed_in, cloud.cached_account_id());
  if (!signed_in) return cloud_sign_in_required_error();
  return Ok{};
}

}  // namespace vnt::core::sharing
