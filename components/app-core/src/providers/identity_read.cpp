/*
 * Asks a provider who a token belongs to, either through endpoints the caller already has or from
 * a stored origin. The kind picks the client. An identity that cannot be read is an error, while a
 * failed organisation read is dropped. Nothing is stored here.
 */
#include "identity_read.h"

#include <utility>

namespace vnt::core::providers {

Result<ProviderUser> read_provider_user(const ProviderService& service, ProviderKind kind,
                                        const pa::ProviderEndpoints& endpoints,
                                        const std::string& token) {
  ProviderUser user;
  if (kind == ProviderKind::Gitlab) {
    const auto client = service.gitlab_client(endpoints.web_base_url, token);
    VNT_TRY(user.identity, client.current_user());
    // A token may name its user and still be refused the group list, so this error is swallowed
    // and the identity is returned anyway.
    if (auto groups = client.groups()) user.organizations = std::move(*groups);
    return user;
  }
  const auto client = service.github_client(endpoints.api_base_url, endpoints.web_base_url, token);
  VNT_TRY(user.identity, client.current_user());
  if (auto organizations = client.organizations()) user.organizations = std::move(*organizations);
  return user;
}

Result<pa::ProviderIdentity> read_identity_at_origin(const ProviderService& service,
                                                     ProviderKind kind, const std::string& origin,
                                                     const std::string& token) {
  switch (kind) {
    case ProviderKind::Gitlab: return service.gitlab_client(origin, token).current_user();
    case ProviderKind::Github: {
      // GitHub needs an API base besides the web base, so the one origin is expanded first; the
      // GitLab client takes the origin as it is.
      VNT_TRY(auto endpoints, service.endpoints().provider_endpoints(kind, origin));
      return service.github_client(endpoints.api_base_url, endpoints.web_base_url, token)
          .current_user();
    }
    default: break;
  }
  return invalid_request_error("connection testing currently supports GitHub and GitLab");
}

}  // namespace vnt::core::providers
