// Finding a repository's link again for a provider read, and proving that its Git remote still
// names the linked repository on the connection's server; the link list and unlink. Nothing is
// kept between calls: every call reads the links, the connection and the remote afresh.
#include <algorithm>
#include <string>
#include <utility>

#include "remote_steps.h"

namespace vnt::core::providers {

// There are three outcomes: empty when the repository has no link or the account cannot see the
// chosen link's connection, an error when the choice is ambiguous or the remote no longer matches,
// and otherwise the link, its connection and the parsed remote together. Callers must keep empty
// and error apart.
Result<std::optional<LinkedRemote>> resolve_linked_remote(
    const ProviderService& service, std::string_view repository_id,
    const git::GitContext& repository, const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto links, service.link_store().repository_links(repository_id));
  if (links.empty()) return std::optional<LinkedRemote>();
  auto chosen = std::find_if(links.begin(), links.end(),
                             [](const auto& link) { return link.remote_name == "origin"; });
  // Links on "upstream" and "fork" without one on "origin" are refused as ambiguous, while a lone
  // "upstream" link is taken. links is not empty here, so begin() is valid.
  if (chosen == links.end()) {
    if (links.size() != 1) {
      return invalid_request_error(
          "more than one provider-linked remote exists; link the review surface to origin");
    }
    chosen = links.begin();
  }
  // Never another link when this one's connection is hidden: for this account the repository
  // is unlinked.
  VNT_TRY(auto connection, service.connection_store().connection_for_account(
                               chosen->connection_id, product_account_id));
  if (!connection) return std::optional<LinkedRemote>();

  VNT_TRY(ResolvedRemote resolved,
          resolve_remote_for(service, *connection, repository, chosen->remote_name,
                             "the linked Git remote URL is no longer parseable"));
  // A reference into resolved, so it must not be used once resolved.remote is moved out below.
  const mapping::ParsedRemote& remote = resolved.remote;
  // Server, provider, namespace and name must all agree. A remote that carries no provider passes
  // on the other three checks. ASCII case is ignored in the names, so a remote on Acme/App still
  // matches a link stored as acme/app.
  const bool same = remote_on_server(resolved.url, remote, resolved.origin) &&
                    (!remote.provider || *remote.provider == connection->kind) &&
                    ascii_iequal(remote.namespace_, chosen->namespace_) &&
                    ascii_iequal(remote.name, chosen->name);
  if (!same) {
    return invalid_request_error(
        "the linked Git remote has changed; review and relink it before provider data is loaded");
  }
  return std::optional<LinkedRemote>(
      LinkedRemote{std::move(*chosen), std::move(*connection), std::move(resolved.remote)});
}

Result<std::optional<std::pair<pa::RepositoryProviderLink, pa::ProviderConnection>>>
linked_repository(const ProviderService& service, std::string_view repository_id,
                  const git::GitContext& repository,
                  const std::optional<std::string>& product_account_id) {
  using Pair = std::pair<pa::RepositoryProviderLink, pa::ProviderConnection>;
  // Runs the full remote check, so a changed remote is an error here too and not an empty answer.
  VNT_TRY(auto linked, resolve_linked_remote(service, repository_id, repository, product_account_id));
  if (!linked) return std::optional<Pair>();
  return std::optional<Pair>(Pair{std::move(linked->link), std::move(linked->connection)});
}

// Filters by account only and does not read the Git remote, so a link whose remote has since
// changed is still listed.
Result<std::vector<pa::RepositoryProviderLink>> repository_links(
    const ProviderService& service, std::string_view repository_id,
    const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto links, service.link_store().repository_links(repository_id));
  std::vector<pa::RepositoryProviderLink> kept;
  for (auto& link : links) {
    VNT_TRY(auto connection, service.connection_store().connection_for_account(
                                 link.connection_id, product_account_id));
    if (connection) kept.push_back(std::move(link));
  }
  return kept;
}

Result<void> unlink_repository(const ProviderService& service, std::string_view repository_id,
                               std::string_view remote_name,
                               const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto links, service.link_store().repository_links(repository_id));
  auto found = std::find_if(links.begin(), links.end(),
                            [&](const auto& link) { return link.remote_name == remote_name; });
  if (found == links.end()) {
    return invalid_request_error("the provider repository link no longer exists");
  }
  // The connection is looked up only to prove that this account may change the link. The Git
  // remote is not consulted, so a link can still be removed after its remote was renamed or
  // deleted.
  VNT_TRY(auto connection, service.connection_store().connection_for_account(
                               found->connection_id, product_account_id));
  if (!connection) {
    return invalid_request_error(
        "the provider repository link is not available for the signed-in product account");
  }
  return service.link_store().unlink_repository(repository_id, remote_name);
}

}  // namespace vnt::core::providers
