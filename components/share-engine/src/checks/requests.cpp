// The checks of a change request that need nothing but the request: combinations the service
// would refuse or silently ignore, the organization name, and the preview-id gates.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

constexpr std::string_view kEvidenceLabel = "source authority evidence id";

bool blank(std::string_view text) { return text::trim_unicode_whitespace(text).empty(); }

}  // namespace

// Refuses just the pair of a direct push target and read-only mode; every other pairing passes.
Result<void> check_share_creation(const ShareCreateRequest& request) {
  if (request.recipient_push_target == ShareRecipientPushTarget::Direct &&
      request.mode == ShareCreateMode::ReadOnly)
    return invalid_request_error(
        "pushing straight to the source branch needs a share that lets recipients push");
  return Ok{};
}

// Checked in steps: something must change, a given name must not be blank, and then the evidence
// id must fit the change. It is required for a rebind or a switch to PrBridge and refused
// otherwise, so a rename that carries one fails.
Result<void> check_share_settings_change(const ShareSettingsChange& change) {
  if (!change.name && !change.mode && !change.action && !change.recipient_push_target)
    return invalid_request_error(
        "a share settings change must alter at least one of the name, the mode, where "
        "recipient pushes go, or the share's lifecycle");
  if (change.name && blank(*change.name))
    return invalid_request_error(
        "a share name cannot be blank; leave the name out of the change to keep the current "
        "one");
  // An absent mode compares unequal, so a change that leaves the mode alone counts as not letting
  // recipients push, whatever the share's present mode is.
  const bool lets_recipients_push = change.mode == ShareCreateMode::PrBridge;
  // Decided before the mode is looked at: a rebind needs the evidence id with any mode or none,
  // and this branch always returns.
  if (change.action == ShareSettingsAction::RebindAuthority) {
    if (!change.source_authority_evidence_id)
      return invalid_request_error(
          "rebinding a share's source authority needs the evidence id of a completed "
          "source-authority attempt");
    return check_share_identifier(*change.source_authority_evidence_id, kEvidenceLabel);
  }
  if (!change.source_authority_evidence_id) {
    if (lets_recipients_push)
      return invalid_request_error(
          "letting recipients push needs the evidence id of a completed source-authority "
          "attempt that proves write permission");
    return Ok{};
  }
  if (lets_recipients_push)
    return check_share_identifier(*change.source_authority_evidence_id, kEvidenceLabel);
  return invalid_request_error(
      "a source authority evidence id belongs only to the rebind-authority action or to a mode "
      "change that lets recipients push; sent with anything else the service would ignore it "
      "and still report success");
}

// Returns the trimmed name, which is the one to send on. The limit is applied after trimming and
// through char_count rather than size(), so 120 characters with a space at each end are accepted
// and come back as 120.
Result<std::string> check_organization_name(std::string_view name) {
  const std::string_view trimmed = text::trim_unicode_whitespace(name);
  if (trimmed.empty())
    return invalid_request_error(
        "an organization needs a name; this is the name recipients see on the share");
  if (text::char_count(trimmed) > 120)
    return invalid_request_error("an organization name can be at most 120 characters");
  return std::string(trimmed);
}

// Looks at presence and then at the identifier rules. Whether the preview exists or belongs to
// this change is not tested here.
Result<void> require_mutation_preview_id(const std::optional<std::string>& mutation_preview_id,
                                         std::string_view label) {
  if (!mutation_preview_id)
    return invalid_request_error(std::string(label) +
                                 " requires a server-issued mutation preview");
  return check_share_identifier(*mutation_preview_id, "mutation preview id");
}

// The counterpart of require_mutation_preview_id, for the request that asks for a preview. An id
// that is present but empty is refused too, since presence alone counts.
Result<void> forbid_mutation_preview_id(const std::optional<std::string>& mutation_preview_id,
                                        std::string_view label) {
  if (mutation_preview_id)
    return invalid_request_error("a " + std::string(label) +
                                 " preview request cannot carry an earlier preview");
  return Ok{};
}

}  // namespace vnt::share
