// The share list: the shares of a repository's linked source, tied to the signed-in account
// and the repository's provider link first. The other reads are the client's own.
#include "vantorel/app-core/share_commands.h"

#include "vantorel/app-core/app-core.h"

#include <string>
#include <utility>

#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

// The provider text a share source is listed under; GitHub and GitLab only.
Result<std::string_view> share_source_provider(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::Github: return std::string_view("github");
    case ProviderKind::Gitlab: return std::string_view("gitlab");
    case ProviderKind::Bitbucket:
    case ProviderKind::AzureDevops: break;
  }
  return invalid_request_error("this provider is not supported for Virtual Repository source listing");
}

}  // namespace

Result<share::ShareList> ShareCommands::share_list(
    std::string_view account_id, std::string_view org_id, std::string_view repo_id) const {
  // An unknown repository is named as such whoever is signed in.
  VNT_TRY(auto catalogued, discovery::catalogue::get_repository(store_, repo_id));
  if (!catalogued) return repository_not_catalogued_error(repo_id);
  VNT_TRY(std::optional<std::string> signed_in, cloud_->cached_account_id());
  if (!signed_in) return cloud_sign_in_required_error();
  if (*signed_in != account_id)
    return invalid_request_error(
        "this request names a different Vantorel account than the one signed in on this "
        "computer");

  VNT_TRY(ResolvedRepository resolved, resolve_repository(repo_id));
  VNT_TRY(auto linked,
          providers::linked_repository(*providers_, repo_id, resolved.context, signed_in));
  if (!linked)
    return invalid_request_error(
        "this repository has no current provider link; relink its source before listing shares");
  const auto& [link, connection] = *linked;
  VNT_TRY(std::string_view provider, share_source_provider(connection.kind));
  VNT_TRY(share::ShareSourceIdentity source,
          ProviderCommands::share_source_key_from_remote(provider, connection.origin,
                                                         link.provider_repository_id));
  VNT_TRY(share::ShareCacheKey key, share::share_cache_key(account_id, org_id, repo_id));
  return sharing_->list_shares(key, source);
}

}  // namespace vnt::core
