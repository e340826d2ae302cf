#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell {

CoreCloudOpeners::CoreCloudOpeners(const cloud::CloudSync& cloud, Opener open)
    : cloud_(cloud), open_(std::move(open)) {}

Result<std::optional<std::string>> CoreCloudOpeners::open_cloud_sign_in_approval() {
  return cloud_.open_sign_in_approval(std::nullopt, open_);
}

Result<std::optional<std::string>> CoreCloudOpeners::open_provider_authorization_page(
    std::string_view attempt_id) {
  VNT_TRY_VOID(check_provider_attempt_id(attempt_id));
  return cloud_sync_error("this provider authorization attempt is no longer pending");
}

}  // namespace vnt::shell
