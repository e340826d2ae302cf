// Linking a catalogued repository's Git remote to the provider repository it names, through a
// connection held on this device or by the cloud gateway: the remote, the connection and the
// provider's own answer must all name the same repository on the same server before the one
// row is written.
#include <algorithm>
#include <string>
#include <utility>

#include "credential_steps.h"
#include "remote_steps.h"
#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::providers {
namespace {

// The empty test comes first because front() and back() need a character. Slashes are allowed
// inside, so "team/fork" passes, while "-x", "/x", "x/" and "a..b" fail.
bool valid_remote_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.front() == '/' || name.back() == '/') {
    return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  // Explicit ASCII ranges keep the answer independent of the locale and refuse spaces, colons and
  // control characters.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '/' || c == '_';
  });
}

// The result is a view into the argument, whose text must outlive it.
std::string_view trimmed(std::string_view text) { return text::trim_unicode_whitespace(text); }

using Fetch = std::function<Result<pa::ProviderRepository>(const pa::ProviderConnection&,
                                                           const mapping::ParsedRemote&)>;

// The steps both bodies share; `fetch` asks the provider (or the gateway) for the repository.
Result<pa::RepositoryProviderLink> link_with(const ProviderService& service,
                                             ProviderRepositoryLinkRequest request,
                                             const git::GitContext& repository,
                                             const std::optional<std::string>& product_account_id,
                                             const Fetch& fetch) {
  if (!valid_remote_name(request.remote_name)) {
    return invalid_request_error("the Git remote name is invalid");
  }
  // These views point into request, so its namespace_ and name must not be moved or changed while
  // they are in use; the moves at the end take other fields.
  const std::string_view wanted_namespace = trimmed(request.namespace_);
  const std::string_view wanted_name = trimmed(request.name);
  if (trimmed(request.provider_repository_id).empty() || wanted_namespace.empty() ||
      wanted_name.empty()) {
    return invalid_request_error("the provider repository identity is incomplete");
  }
  VNT_TRY(auto connection, service.connection_store().connection_for_account(
                               request.connection_id, product_account_id));
  if (!connection) return invalid_request_error("the provider connection no longer exists");

  // The write at the end replaces the link this remote already has, so a link whose connection is
  // hidden from this account must be refused first. A link through a visible connection may be
  // replaced, even by one through a different connection.
  VNT_TRY(auto links, service.link_store().repository_links(request.repository_id));
  auto existing = std::find_if(links.begin(), links.end(), [&](const auto& link) {
    return link.remote_name == request.remote_name;
  });
  if (existing != links.end()) {
    VNT_TRY(auto owner, service.connection_store().connection_for_account(
                            existing->connection_id, product_account_id));
    if (!owner) {
      return invalid_request_error(
          "this repository remote is linked by another product account; switch accounts before "
          "changing that link");
    }
  }

  VNT_TRY(ResolvedRemote resolved,
          resolve_remote_for(service, *connection, repository, request.remote_name,
                             "the selected Git remote URL is not parseable"));
  const mapping::ParsedRemote& remote = resolved.remote;
  // The checks against the remote run before fetch, so a mismatch that shows locally costs no
  // repository lookup.
  if (!remote_on_server(resolved.url, remote, resolved.origin)) {
    return invalid_request_error("the Git remote and provider connection are on different servers");
  }
  // A remote that carries no provider is let through; the server check above and the provider's
  // own answer below decide then.
  if (remote.provider && *remote.provider != connection->kind) {
    return invalid_request_error("the Git remote belongs to a different provider");
  }
  if (!ascii_iequal(remote.namespace_, wanted_namespace) || !ascii_iequal(remote.name, wanted_name)) {
    return invalid_request_error(
        "the selected provider repository does not match the Git remote namespace and name");
  }

  VNT_TRY(pa::ProviderRepository answer, fetch(*connection, remote));
  // Blank text counts as missing, since these four values become part of the stored link.
  if (trimmed(answer.provider_repository_id).empty() || trimmed(answer.namespace_).empty() ||
      trimmed(answer.name).empty() || trimmed(answer.web_url).empty()) {
    return provider_unreachable_error("the provider returned an incomplete repository identity");
  }
  // The id is compared exactly, the names without regard to ASCII case. With a requested id of 42
  // and a remote on acme/app, an answer of 42 and Acme/App passes, but 43 and acme/app fails: the
  // name alone does not prove that this is the repository that was selected.
  if (answer.provider_repository_id != request.provider_repository_id ||
      !ascii_iequal(answer.namespace_, remote.namespace_) ||
      !ascii_iequal(answer.name, remote.name)) {
    return invalid_request_error(
        "the selected provider repository id does not match the Git remote repository");
  }
  // Matching names do not prove the server, so the origin of the answer's web address is compared
  // with the connection's as well.
  VNT_TRY(ProviderOrigin answered, parse_provider_base_url(answer.web_url));
  if (!provider_endpoint_eq(answered, resolved.origin)) {
    return provider_unreachable_error("the provider returned a repository on a different server");
  }

  // The stored names take the provider's spelling, so a request for acme/app may be kept as
  // Acme/App. The checks that can refuse the link have all run by now, and a failure in one of
  // them leaves an existing row as it was.
  pa::RepositoryProviderLink link;
  link.repository_id = std::move(request.repository_id);
  link.remote_name = std::move(request.remote_name);
  link.connection_id = std::move(request.connection_id);
  link.provider_repository_id = std::move(answer.provider_repository_id);
  link.namespace_ = std::move(answer.namespace_);
  link.name = std::move(answer.name);
  link.web_url = std::move(answer.web_url);
  link.linked_at = service.now_text();
  VNT_TRY_VOID(service.link_store().upsert_repository_link(link));
  return link;
}

}  // namespace

Result<pa::RepositoryProviderLink> link_repository(
    const ProviderService& service, ProviderRepositoryLinkRequest request,
    const git::GitContext& repository, const std::optional<std::string>& product_account_id) {
  return link_with(service, std::move(request), repository, product_account_id,
                   [&](const pa::ProviderConnection& connection,
                       const mapping::ParsedRemote& remote) {
                     // Looks up by the names in the Git remote, not by the requested id; link_with
                     // then compares the returned id, which ties the two together. A connection
                     // held by the gateway is refused inside this call.
                     return resolve_local_provider_repository(service, connection,
                                                              remote.namespace_, remote.name);
                   });
}

Result<pa::RepositoryProviderLink> link_repository_for_account(
    const ProviderService& service, const cloud::CloudSync& cloud,
    ProviderRepositoryLinkRequest request, const git::GitContext& repository,
    const std::optional<std::string>& product_account_id) {
  if (!product_account_id) return cloud_sign_in_required_error();
  // Copied before request is moved away, because the lambda still needs the id when link_with
  // calls it.
  const std::string provider_repository_id = request.provider_repository_id;
  return link_with(service, std::move(request), repository, product_account_id,
                   [&](const pa::ProviderConnection& connection, const mapping::ParsedRemote&) {
                     // Looks up by id, so here it is the names in link_with that tie the answer to
                     // the remote. A LocalKeychainWithGateway connection is refused in this call;
                     // link_repository serves that one.
                     return resolve_gateway_provider_repository(cloud, provider_repository_id,
                                                                connection);
                   });
}

Result<pa::ProviderRepository> resolve_local_provider_repository(
    const ProviderService& service, const pa::ProviderConnection& connection,
    std::string_view namespace_, std::string_view name) {
  if (connection.credential_location == pa::CredentialLocation::Gateway) {
    return invalid_request_error(
        "a gateway-owned connection must resolve repositories through the provider gateway");
  }
  VNT_TRY(auto token, service.broker().read_provider_connection(connection.id, connection.kind,
                                                                connection.login));
  // The broker answered but holds no token, which is reported as an authentication failure rather
  // than as a broker error.
  if (!token) return provider_auth_failed_error("the local credential is missing");
  switch (connection.kind) {
    case ProviderKind::Github: {
      VNT_TRY(auto endpoints,
              service.endpoints().provider_endpoints(ProviderKind::Github, connection.origin));
      return service.github_client(endpoints.api_base_url, endpoints.web_base_url, *token)
          .repository(namespace_, name);
    }
    case ProviderKind::Gitlab:
      // GitLab addresses a project by its full path: namespace "group/sub" and name "app" give
      // "group/sub/app".
      return service.gitlab_client(connection.origin, *token)
          .project(std::string(namespace_) + "/" + std::string(name));
    default: break;
  }
  return invalid_request_error("repository linking currently supports GitHub and GitLab");
}

Result<pa::ProviderRepository> resolve_gateway_provider_repository(
    const cloud::CloudSync& cloud, std::string_view provider_repository_id,
    const pa::ProviderConnection& connection) {
  if (connection.credential_location != pa::CredentialLocation::Gateway) {
    return invalid_request_error(
        "gateway repository resolution requires a gateway-owned connection");
  }
  VNT_TRY(json::Value answer, cloud.gateway_repository_lookup(connection.id, provider_repository_id));
  // Points into answer, which must stay alive until the conversion below is done.
  const json::Value* repository = answer.find("repository");
  if (!repository) return cloud_sync_error("provider lookup carried no repository");
  return gateway_provider_repository(*repository);
}

}  // namespace vnt::core::providers
