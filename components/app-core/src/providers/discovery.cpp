/*
 * Fetches one page of the repositories that a stored provider connection can reach. The connection
 * is looked up by id, its locally held token is read through the broker, and the cursor and limit
 * go to the GitLab or GitHub client. Each step feeds the next, so a failed lookup or a missing
 * token returns an error before a client is asked for a page.
 */
#include <string>

#include "credential_steps.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::providers {

Result<pa::ProviderRepositoryPage> discover_repositories(const ProviderService& service,
                                                         std::string_view connection_id,
                                                         const std::optional<std::string>& cursor,
                                                         uint32_t limit) {
  VNT_TRY(auto connection, service.connection_store().connection_by_id(connection_id));
  if (!connection) {
    return invalid_request_error("unknown provider connection \"" + std::string(connection_id) +
                                 "\"");
  }
  // Checked before the broker is asked, because the steps below need a token that can be read
  // locally.
  if (connection->credential_location == pa::CredentialLocation::Gateway) {
    return invalid_request_error(kGatewayHeldText);
  }
  VNT_TRY(auto token, service.broker().read_provider_connection(
                          connection->id, connection->kind, connection->login));
  if (!token) return provider_auth_failed_error("the local credential is missing");
  switch (connection->kind) {
    case ProviderKind::Gitlab:
      return service.gitlab_client(connection->origin, *token).projects_page(cursor, limit);
    case ProviderKind::Github: {
      // GitHub takes separate API and web base URLs, resolved from the origin, while the GitLab
      // client above takes the origin itself.
      VNT_TRY(auto endpoints,
              service.endpoints().provider_endpoints(ProviderKind::Github, connection->origin));
      return service.github_client(endpoints.api_base_url, endpoints.web_base_url, *token)
          .repositories_page(cursor, limit);
    }
    default: break;
  }
  return invalid_request_error("repository discovery currently supports GitHub and GitLab");
}

}  // namespace vnt::core::providers
