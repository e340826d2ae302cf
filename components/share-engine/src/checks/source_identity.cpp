// The identity by which the sharing service knows a source repository: its provider, the
// provider instance's origin in the one spelling the service compares, and the provider's id.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

VntError not_canonical() {
  return invalid_request_error("the source instance origin must be a canonical https origin");
}

// The provider URL policy: https, plain http only on a loopback host, and no private or
// link-local host. Off loopback, that is exactly the provider security check.
Result<ProviderOrigin> provider_origin_of(std::string_view text) {
  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(text));
  if (!is_loopback_host(origin.host)) VNT_TRY_VOID(check_provider_url_security(text));
  return origin;
}

}  // namespace

Result<void> check_share_instance_origin(std::string_view instance_origin) {
  if (instance_origin.empty() || instance_origin.size() > 200 ||
      text::trim_unicode_whitespace(instance_origin).size() != instance_origin.size() ||
      text::contains_control_character(instance_origin))
    return not_canonical();
  VNT_TRY(ProviderOrigin origin, provider_origin_of(instance_origin));
  // One origin, one spelling: ":443", an upper-case host or a path would key the same
  // repository apart.
  if (origin.scheme != "https" || origin.fmt_display() != instance_origin) return not_canonical();
  return Ok{};
}

Result<ShareSourceIdentity> share_source_identity(std::string_view provider,
                                                  std::string_view instance_origin,
                                                  std::string_view provider_repository_id) {
  if (provider != "github" && provider != "gitlab")
    return invalid_request_error("the source provider must be github or gitlab");
  VNT_TRY_VOID(check_share_identifier(provider_repository_id, "provider repository id"));
  VNT_TRY_VOID(check_share_instance_origin(instance_origin));
  return ShareSourceIdentity{std::string(provider), std::string(instance_origin),
                             std::string(provider_repository_id)};
}

}  // namespace vnt::share
