/*
 * Supplies the shared state and the small helpers that the provider flows are built from.
 * ProviderService holds the stores, the broker, two client factories and a world value with the
 * transport, so the clients it makes are all handed the same transport. It also keeps unfinished
 * authorizations in a map keyed by attempt id, and the methods that touch that map take
 * pending_mutex_ first. The free functions keep no state: among other things they match
 * identities, pick accounts and build the record a local connection is saved as.
 */
#include <algorithm>
#include <utility>

#include "vantorel/app-core/providers.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::core::providers {

pa::GitHubClient default_github_client(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view api_base_url,
                                       std::string_view web_base_url,
                                       std::optional<std::string> token) {
  return pa::GitHubClient(std::move(transport), api_base_url, web_base_url, std::move(token));
}

pa::GitLabClient default_gitlab_client(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view base_url,
                                       std::optional<std::string> token) {
  return pa::GitLabClient(std::move(transport), base_url, std::move(token));
}

ProviderStores ProviderStores::clones_of(const store::AppStore& app_store) {
  return ProviderStores{pa::ProviderStore(app_store), pa::ProviderStore(app_store),
                        pa::ProviderStore(app_store), pa::ProviderStore(app_store)};
}

ProviderService::ProviderService(ProviderStores stores,
                                 std::shared_ptr<broker::CredentialBroker> broker,
                                 GitHubClientFactory github, GitLabClientFactory gitlab)
    : ProviderService(std::move(stores), std::move(broker), github, gitlab,
                      ProviderWorld{.transport = pa::make_provider_transport()}) {}

// endpoints_ reads world_.public_endpoints from the member and not from the parameter, which has
// already been moved from. Members are initialised in declaration order, so world_ has to stay
// declared ahead of endpoints_ in the class.
ProviderService::ProviderService(ProviderStores stores,
                                 std::shared_ptr<broker::CredentialBroker> broker,
                                 GitHubClientFactory github, GitLabClientFactory gitlab,
                                 ProviderWorld world)
    : stores_(std::move(stores)),
      broker_(std::move(broker)),
      github_(github),
      gitlab_(gitlab),
      world_(std::move(world)),
      endpoints_(world_.public_endpoints) {}

pa::GitHubClient ProviderService::github_client(std::string_view api_base_url,
                                                std::string_view web_base_url,
                                                std::optional<std::string> token) const {
  return github_(world_.transport, api_base_url, web_base_url, std::move(token));
}

pa::GitLabClient ProviderService::gitlab_client(std::string_view base_url,
                                                std::optional<std::string> token) const {
  return gitlab_(world_.transport, base_url, std::move(token));
}

std::string ProviderService::now_text() const { return unix_secs_to_utc_text(now_secs()); }

std::optional<std::string> ProviderService::github_client_id() const {
  return pa::github_device_client_id(world_.environment);
}

void ProviderService::add_pending(const std::string& attempt_id, PendingAuthorization pending) {
  std::lock_guard lock(pending_mutex_);
  pending_.insert_or_assign(attempt_id, std::move(pending));
}

// Hands out a copy, so the caller can go on reading it after the lock is released and another
// thread has removed the entry. Changes to the copy do not reach the map; update_pending is for
// those.
std::optional<PendingAuthorization> ProviderService::pending(const std::string& attempt_id) const {
  std::lock_guard lock(pending_mutex_);
  auto found = pending_.find(attempt_id);
  if (found == pending_.end()) return std::nullopt;
  return found->second;
}

// True means that this very call removed the entry. When two threads finish the same attempt,
// erase returns 1 for one and 0 for the other, so only one of them may go on as the winner.
bool ProviderService::remove_pending(const std::string& attempt_id) {
  std::lock_guard lock(pending_mutex_);
  return pending_.erase(attempt_id) > 0;
}

// change runs on the stored entry with pending_mutex_ held, so other threads see its reads and
// writes as one step. It must not call the pending methods, which lock the same mutex, nor keep
// the reference. False means the attempt is gone and change was not called.
bool ProviderService::update_pending(const std::string& attempt_id,
                                     const std::function<void(PendingAuthorization&)>& change) {
  std::lock_guard lock(pending_mutex_);
  auto found = pending_.find(attempt_id);
  if (found == pending_.end()) return false;
  change(found->second);
  return true;
}

std::size_t ProviderService::pending_count() const {
  std::lock_guard lock(pending_mutex_);
  return pending_.size();
}

std::unique_ptr<ProviderService> init_services(ProviderStores stores,
                                               std::shared_ptr<broker::CredentialBroker> broker,
                                               GitHubClientFactory github,
                                               GitLabClientFactory gitlab) {
  return std::make_unique<ProviderService>(std::move(stores), std::move(broker), github, gitlab);
}

std::string new_provider_account_id() { return "pa-" + crypto::uuid_v4(); }

std::string_view provider_kind_display_name(ProviderKind kind) {
  switch (kind) {
    case ProviderKind::Github: return "Github";
    case ProviderKind::Gitlab: return "Gitlab";
    case ProviderKind::Bitbucket: return "Bitbucket";
    case ProviderKind::AzureDevops: return "AzureDevops";
  }
  return "unknown";
}

VntError provider_connection_missing_error(std::string_view connection_id) {
  return invalid_request_error("no provider connection with id \"" + std::string(connection_id) +
                               "\"; add this as a separate account");
}

std::string take_connection_created_at(pa::ProviderConnection connection) {
  return std::move(connection.created_at);
}

// The result follows the order of accounts, not of ids, and an id listed twice still gives one
// entry. With accounts a, b, c and ids c, a, a, x the result is a, c; x matches nothing and is
// dropped without an error.
std::vector<pa::ProviderAccount> collect_provider_accounts(
    const std::vector<pa::ProviderAccount>& accounts, const std::vector<std::string>& ids) {
  std::vector<pa::ProviderAccount> out;
  for (const auto& account : accounts) {
    if (std::find(ids.begin(), ids.end(), account.id) != ids.end()) out.push_back(account);
  }
  return out;
}

// The user id decides, so a renamed login still matches: stored "42"/"mona" accepts id "42" with
// login "mona2". The login counts only for a row whose user id equals its login: stored
// "mona"/"mona" accepts id "42" with login "mona", while stored "41"/"mona" refuses it.
bool same_provider_identity(std::string_view stored_user_id, std::string_view stored_login,
                            const pa::ProviderIdentity& identity) {
  if (stored_user_id == identity.id) return true;
  return stored_user_id == stored_login && identity.login == stored_login;
}

// Describes a connection whose token has just worked: Connected, with last_tested_at set to now.
// The token therefore has to be checked before this call, as connect_token does with
// read_provider_user. created_at is passed separately so that a reconnect can keep its first date.
pa::ProviderConnection local_connection_record(std::string id, ProviderKind kind,
                                               std::string origin,
                                               const pa::ProviderIdentity& identity,
                                               pa::AuthMethod auth_method,
                                               std::vector<std::string> organizations,
                                               std::string created_at, const std::string& now) {
  const bool github = kind == ProviderKind::Github;
  const bool gitlab = kind == ProviderKind::Gitlab;
  pa::ProviderConnection c;
  c.id = std::move(id);
  c.kind = kind;
  c.origin = std::move(origin);
  c.provider_user_id = identity.id;
  c.login = identity.login;
  c.display_name = identity.display_name;
  c.avatar_url = identity.avatar_url;
  c.auth_method = auth_method;
  c.credential_location = pa::CredentialLocation::LocalKeychain;
  c.state = pa::ConnectionState::Connected;
  // GitHub gets pull requests and checks, GitLab merge requests and pipelines; for another kind
  // all four stay false.
  c.capabilities = pa::ProviderCapabilities{.repository_discovery = true,
                                            .pull_requests = github,
                                            .merge_requests = gitlab,
                                            .reviews = true,
                                            .comments = true,
                                            .checks = github,
                                            .pipelines = gitlab,
                                            .write = false};
  c.organizations = std::move(organizations);
  c.last_tested_at = now;
  c.created_at = std::move(created_at);
  c.updated_at = now;
  return c;
}

}  // namespace vnt::core::providers
