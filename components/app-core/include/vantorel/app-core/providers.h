// The provider side of the core: connecting GitHub and GitLab accounts (a pasted token or
// GitHub's device flow), testing, listing and disconnecting them, and discovering their
// repositories. A connection whose token this device holds lives in two places, its rows in
// app.db and its token in the secret store; every operation here keeps the two in step,
// whatever fails in between.
//
// The service is built once by the core and shared by every command thread. Store and broker
// calls lock only for themselves; the attempts of the device flow sit behind their own mutex,
// never held across a provider call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/http/http.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::broker {
class CredentialBroker;
}

namespace vnt::core::providers {

namespace pa = ::vnt::provider_adapters;

// Builders of the provider clients; plain functions, so they carry no state of their own.
using GitHubClientFactory = pa::GitHubClient (*)(std::shared_ptr<http::HttpTransport> transport,
                                                 std::string_view api_base_url,
                                                 std::string_view web_base_url,
                                                 std::optional<std::string> token);
using GitLabClientFactory = pa::GitLabClient (*)(std::shared_ptr<http::HttpTransport> transport,
                                                 std::string_view base_url,
                                                 std::optional<std::string> token);

pa::GitHubClient default_github_client(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view api_base_url,
                                       std::string_view web_base_url,
                                       std::optional<std::string> token);
pa::GitLabClient default_gitlab_client(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view base_url,
                                       std::optional<std::string> token);

// Four handles on the one app.db connection, told apart only by the tables reached through
// each.
struct ProviderStores {
  pa::ProviderStore accounts;
  pa::ProviderStore connections;
  pa::ProviderStore links;
  pa::ProviderStore cache;

  static ProviderStores clones_of(const store::AppStore& app_store);
};

// What the service takes from the world; the product's defaults, or a test's.
struct ProviderWorld {
  std::shared_ptr<http::HttpTransport> transport;
  pa::PublicEndpoints public_endpoints = pa::PublicEndpoints::built_in();
  // Unix seconds: record times, and the pace and lifetime of device-flow attempts.
  std::function<uint64_t()> clock = now_unix_secs;
  // Where the device flow's OAuth client id is read from.
  http::EnvironmentReader environment = http::process_environment();
};

// One device-flow attempt in progress.
struct PendingAuthorization {
  std::string api_base_url;
  std::string web_base_url;
  std::string device_code;
  std::string created_at;
  std::optional<std::string> replacing_account_id;
  uint64_t interval_secs = 0;  // grows by 5 with every slow-down
  uint64_t expires_in_secs = 0;
  ProviderKind kind = ProviderKind::Github;
  uint64_t created_secs = 0;
  uint64_t last_call_secs = 0;  // the attempt's latest request to the provider
};

class ProviderService {
 public:
  ProviderService(ProviderStores stores, std::shared_ptr<broker::CredentialBroker> broker,
                  GitHubClientFactory github, GitLabClientFactory gitlab);
  // The same against another transport, public endpoints, clock and environment.
  ProviderService(ProviderStores stores, std::shared_ptr<broker::CredentialBroker> broker,
                  GitHubClientFactory github, GitLabClientFactory gitlab, ProviderWorld world);
  ProviderService(const ProviderService&) = delete;
  ProviderService& operator=(const ProviderService&) = delete;

  const pa::ProviderStore& account_store() const { return stores_.accounts; }
  const pa::ProviderStore& connection_store() const { return stores_.connections; }
  const pa::ProviderStore& link_store() const { return stores_.links; }
  const pa::ProviderStore& cache_store() const { return stores_.cache; }
  const broker::CredentialBroker& broker() const { return *broker_; }
  const pa::EndpointResolver& endpoints() const { return endpoints_; }

  pa::GitHubClient github_client(std::string_view api_base_url, std::string_view web_base_url,
                                 std::optional<std::string> token) const;
  pa::GitLabClient gitlab_client(std::string_view base_url,
                                 std::optional<std::string> token) const;

  uint64_t now_secs() const { return world_.clock(); }
  std::string now_text() const;
  std::optional<std::string> github_client_id() const;

  // The device-flow attempts; each call holds the table's lock for itself only.
  void add_pending(const std::string& attempt_id, PendingAuthorization pending);
  std::optional<PendingAuthorization> pending(const std::string& attempt_id) const;
  // True when the attempt was still there.
  bool remove_pending(const std::string& attempt_id);
  // Applies `change` to the attempt under the lock; false when it is gone.
  bool update_pending(const std::string& attempt_id,
                      const std::function<void(PendingAuthorization&)>& change);
  std::size_t pending_count() const;

 private:
  ProviderStores stores_;
  std::shared_ptr<broker::CredentialBroker> broker_;
  GitHubClientFactory github_;
  GitLabClientFactory gitlab_;
  ProviderWorld world_;
  pa::EndpointResolver endpoints_;
  mutable std::mutex pending_mutex_;
  std::unordered_map<std::string, PendingAuthorization> pending_;
};

// Called once by the core's construction. Never fails.
std::unique_ptr<ProviderService> init_services(ProviderStores stores,
                                               std::shared_ptr<broker::CredentialBroker> broker,
                                               GitHubClientFactory github = default_github_client,
                                               GitLabClientFactory gitlab = default_gitlab_client);

// "pa-" and a random version-4 UUID in lower case.
std::string new_provider_account_id();
// VNT-OPERATION-0002 "no provider connection with id "{id}"; add this as a separate account".
VntError provider_connection_missing_error(std::string_view connection_id);
std::string take_connection_created_at(pa::ProviderConnection connection);
// The accounts whose id is in `ids`, in the list's order.
std::vector<pa::ProviderAccount> collect_provider_accounts(
    const std::vector<pa::ProviderAccount>& accounts, const std::vector<std::string>& ids);

// True when `stored_user_id` names the identity the provider reported. Rows carried over
// from before immutable ids were kept hold the login as their id; such a row matches the
// identity that reports that same login.
bool same_provider_identity(std::string_view stored_user_id, std::string_view stored_login,
                            const pa::ProviderIdentity& identity);

// ---- Save with credential --------------------------------------------------------------

// The connection as a connect flow stores it once the provider confirmed `identity`.
pa::ProviderConnection local_connection_record(std::string id, ProviderKind kind,
                                               std::string origin,
                                               const pa::ProviderIdentity& identity,
                                               pa::AuthMethod auth_method,
                                               std::vector<std::string> organizations,
                                               std::string created_at, const std::string& now);

// Token first, rows second; when the rows fail the token stored before is put back (or the
// new one removed).
Result<void> save_connection_with_credential(const ProviderService& service,
                                             const pa::ProviderConnection& connection,
                                             std::string_view token);
// The connection with its token in place of `old_id`, moving its repository links.
Result<void> replace_connection_with_credential(const ProviderService& service,
                                                std::string_view old_id,
                                                const pa::ProviderConnection& connection,
                                                std::string_view token,
                                                std::string_view product_account_id);

// ---- Personal access token connect -----------------------------------------------------

struct ProviderTokenConnectRequest {
  ProviderKind kind = ProviderKind::Github;
  std::string token{};
  std::optional<std::string> base_url{};
  std::optional<std::string> replacing_connection_id{};
};

Result<pa::ProviderConnection> connect_token(const ProviderService& service,
                                             const ProviderTokenConnectRequest& request);

// ---- GitHub device flow ----------------------------------------------------------------

// {expiresInSecs, intervalSecs, scopes, stateId, userCode, verificationUri}.
Result<json::Value> connect_start(ProviderService& service, ProviderKind kind,
                                  const std::optional<std::string>& base_url,
                                  const std::optional<std::string>& replacing_account_id);
// {status: pending | expired | denied}, {slowDown: true, status: "pending"}, or
// {account, connection, status: "connected"}.
Result<json::Value> connect_poll(ProviderService& service, const std::string& state_id);

// ---- Connection test -------------------------------------------------------------------

struct ProviderConnectionTest {
  pa::ProviderConnection connection;
  pa::ConnectionState status = pa::ConnectionState::Connected;
  std::string checked_at;
  std::optional<std::string> message;
};

Result<ProviderConnectionTest> test_connection(const ProviderService& service,
                                               std::string_view connection_id);
Result<json::Value> auth_state(const ProviderService& service, std::string_view account_id);

// ---- List, disconnect, discovery -------------------------------------------------------

Result<std::vector<pa::ProviderAccount>> list_connections(
    const ProviderService& service, const std::optional<std::string>& product_account_id);
Result<void> disconnect(const ProviderService& service, std::string_view account_id,
                        const std::optional<std::string>& product_account_id);
Result<pa::ProviderRepositoryPage> discover_repositories(const ProviderService& service,
                                                         std::string_view connection_id,
                                                         const std::optional<std::string>& cursor,
                                                         uint32_t limit);

}  // namespace vnt::core::providers
