/*
 * Passes requests to open a browser page on to the cloud session with the stored opener; the
 * provider path checks its attempt id first.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell {

// Keeps only a reference to `cloud`, so the session must outlive this object.
CoreCloudOpeners::CoreCloudOpeners(const cloud::CloudSync& cloud, Opener open)
    : cloud_(cloud), open_(std::move(open)) {}

Result<std::optional<std::string>> CoreCloudOpeners::open_cloud_sign_in_approval() {
  return cloud_.open_sign_in_approval(std::nullopt, open_);
}

Result<void> check_provider_attempt_id(std::string_view attempt_id) {
  VNT_TRY_VOID(cloud::validate_gateway_id(attempt_id, "provider authorization attempt"));
  return {};
}

Result<std::optional<std::string>> CoreCloudOpeners::open_provider_authorization_page(
    std::string_view attempt_id) {
  // Returns on a malformed id, before the cloud or the opener is called.
  VNT_TRY_VOID(check_provider_attempt_id(attempt_id));
  return cloud_.open_provider_authorization(attempt_id, open_);
}

}  // namespace vnt::shell
