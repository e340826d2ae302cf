// The changes that only stop or withdraw sharing, and what they need before anything else is
// checked: an organization to name and someone signed in on this computer.
#pragma once

#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core::sharing {

// A grant update that only pauses or revokes: no role and no "expiresAt" member (a null one
// removes the expiry, which is a change of its own).
bool is_emergency_stop(const share::ShareGrantUpdate& request);
// A settings update that only pauses: no name, mode, evidence, consent or push target.
bool is_emergency_stop(const share::ShareSettingsUpdate& request);

// VNT-OPERATION-0002 "an emergency stop names the organization that owns the share" for an
// organization id that is blank once Unicode white space is trimmed; then the cached profile
// (its read error unchanged; none: VNT-CLOUD-0401). The ids' own rules are the client's to
// check later. Reads local state only; sends nothing.
Result<void> share_require_org_and_session(const cloud::CloudSync& cloud, std::string_view org_id);

}  // namespace vnt::core::sharing
