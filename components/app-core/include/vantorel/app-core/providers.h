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

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/http/http.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::broker {
class CredentialBroker;
}
namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core::providers {

namespace pa = ::vnt::provider_adapters;
namespace mapping = ::vnt::provider_adapters::mapping;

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

// How an SSH host alias is resolved: which ssh (none when no trustworthy one exists) and how
// long it may take, output and exit together.
struct SshLookup {
  std::function<std::optional<std::filesystem::path>()> locate = [] {
    return resolve_trusted_tool("ssh");
  };
  std::chrono::nanoseconds deadline = std::chrono::seconds(5);
};

// What the service takes from the world; the product's defaults, or a test's.
struct ProviderWorld {
  std::shared_ptr<http::HttpTransport> transport;
  pa::PublicEndpoints public_endpoints = pa::PublicEndpoints::built_in();
  // Unix seconds: record times, and the pace and lifetime of device-flow attempts.
  std::function<uint64_t()> clock = now_unix_secs;
  // Where the device flow's OAuth client id is read from.
  http::EnvironmentReader environment = http::process_environment();
  SshLookup ssh{};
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
  const SshLookup& ssh() const { return world_.ssh; }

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

// The kind's name inside messages ("Github", "Gitlab", "Bitbucket", "AzureDevops"); the
// JSON forms use the wire texts.
std::string_view provider_kind_display_name(ProviderKind kind);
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
// Both record the change before the token is written, so that a stop between the keyring and
// the rows is finished by `finish_unfinished_connection_saves` at the next start: a token
// that reached the keyring gets its rows, one that did not leaves the rows as they were.
// Finishes or drops every connection change a stop caught half done; run at start before
// anything lists a connection. A keyring or database failure is returned.
Result<void> finish_unfinished_connection_saves(const ProviderService& service);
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

  friend bool operator==(const ProviderTokenConnectRequest&,
                         const ProviderTokenConnectRequest&) = default;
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

// ---- Remote identity -------------------------------------------------------------------

// The URL of the remote, trimmed and redacted. VNT-OPERATION-0002 "repository has no remote
// named "{}"" when Git says there is none; any other failed Git run is returned as it is.
Result<std::string> remote_url(const git::GitContext& repository, std::string_view remote_name);

// For a GitLab connection installed below a path and an http(s) remote: the namespace without
// that path. VNT-OPERATION-0002 when nothing is left below it or the origin does not read.
Result<mapping::ParsedRemote> strip_installation_root(const pa::ProviderConnection& connection,
                                                      std::string_view url,
                                                      mapping::ParsedRemote remote);

// An SSH remote whose host differs from `connection_host` gets the host that `ssh -G` reports
// for it (and the provider of that host). Never fails: every problem leaves the remote as it
// was, and the caller's server comparison decides.
mapping::ParsedRemote resolve_ssh_host_alias(const SshLookup& ssh, std::string_view connection_host,
                                             std::string_view url, mapping::ParsedRemote remote,
                                             const git::GitContext& repository,
                                             std::string_view remote_name);
// The "hostname" that ssh -G reports for `alias`, with the remote URL's user name when that is
// safe. None when no trustworthy ssh exists, it cannot start, fails, prints no valid name or
// runs past the deadline (then its whole process group is killed and reaped).
std::optional<std::string> ssh_config_hostname(const SshLookup& ssh,
                                               const git::GitContext& repository,
                                               std::string_view remote_name,
                                               std::string_view alias);
// The first "hostname " line of ssh -G output, lower-cased; none unless it is a plain host
// name. Later lines are never read.
std::optional<std::string> parse_ssh_config_hostname(std::string_view bytes);

// True when the resolved remote lies on the connection's server: the same host byte for byte
// and, for an http(s) remote, the same port with the schemes' defaults applied. SSH remotes
// compare the host only: their port never matches the web origin.
bool remote_on_server(std::string_view url, const mapping::ParsedRemote& remote,
                      const ProviderOrigin& origin);

// ---- Repository links -----------------------------------------------------------------

struct ProviderRepositoryLinkRequest {
  std::string repository_id;  // the catalogue id
  std::string remote_name;
  std::string connection_id;
  std::string provider_repository_id;
  std::string namespace_;
  std::string name;
  // Read from the command but never stored: the stored web URL is the provider's.
  std::optional<std::string> web_url;

  friend bool operator==(const ProviderRepositoryLinkRequest&,
                         const ProviderRepositoryLinkRequest&) = default;
};

// Links the remote to the provider repository after proving that the remote, the connection
// and the provider's answer name the same repository on the same server; the stored link.
// Nothing is written on any refusal, and an existing link of the remote stays as it was.
// `repository` is the catalogued repository's Git context.
Result<pa::RepositoryProviderLink> link_repository(
    const ProviderService& service, ProviderRepositoryLinkRequest request,
    const git::GitContext& repository, const std::optional<std::string>& product_account_id);
// The same for a connection the cloud gateway holds; the repository is asked of the gateway.
// VNT-CLOUD-0401 without a signed-in product account, before anything is read or sent.
Result<pa::RepositoryProviderLink> link_repository_for_account(
    const ProviderService& service, const cloud::CloudSync& cloud,
    ProviderRepositoryLinkRequest request, const git::GitContext& repository,
    const std::optional<std::string>& product_account_id);

Result<pa::ProviderRepository> resolve_local_provider_repository(
    const ProviderService& service, const pa::ProviderConnection& connection,
    std::string_view namespace_, std::string_view name);
Result<pa::ProviderRepository> resolve_gateway_provider_repository(
    const cloud::CloudSync& cloud, std::string_view provider_repository_id,
    const pa::ProviderConnection& connection);

// ---- Linked remotes ---------------------------------------------------------------------

// The link a provider read goes through, its connection and the remote as resolved now.
struct LinkedRemote {
  pa::RepositoryProviderLink link;
  pa::ProviderConnection connection;
  mapping::ParsedRemote remote;
};

// The link on "origin", else the only link; none when the repository has no link or the
// chosen link's connection is not visible to the product account (never another link then).
// VNT-OPERATION-0002 when several links exist without "origin", or when the remote no longer
// names the linked repository on the connection's server.
Result<std::optional<LinkedRemote>> resolve_linked_remote(
    const ProviderService& service, std::string_view repository_id,
    const git::GitContext& repository, const std::optional<std::string>& product_account_id);
Result<std::optional<std::pair<pa::RepositoryProviderLink, pa::ProviderConnection>>>
linked_repository(const ProviderService& service, std::string_view repository_id,
                  const git::GitContext& repository,
                  const std::optional<std::string>& product_account_id);
// The repository's links whose connection the product account can see, in remote-name order.
Result<std::vector<pa::RepositoryProviderLink>> repository_links(
    const ProviderService& service, std::string_view repository_id,
    const std::optional<std::string>& product_account_id);
Result<void> unlink_repository(const ProviderService& service, std::string_view repository_id,
                               std::string_view remote_name,
                               const std::optional<std::string>& product_account_id);

// ---- Pull requests and review comments -----------------------------------------------

inline constexpr std::size_t kPullRequestListLimit = 12;
inline constexpr std::size_t kPullRequestWorkers = 4;

struct PullRequestListing {
  std::vector<pa::PullRequest> items;  // the provider's order
  // Present exactly when the items were served from the cache: the entry's time, which every
  // check of every item then carries too.
  std::optional<std::string> cached_at;
};

// The open pull or merge requests of the linked repository (at most 12), enriched on up to
// four threads, each with its own client. A live success is cached; a live failure is
// answered from the cache when an entry exists (with its time), else returned; an entry that
// no longer reads leaves the live failure, saying so, never an empty list. Only
// connections whose credential this device holds are read; none without a visible link.
Result<PullRequestListing> pull_requests(const ProviderService& service,
                                         std::string_view repository_id,
                                         const git::GitContext& repository);
// The same for a link resolved already (`resolve_linked_remote`), so the remote is read once.
Result<PullRequestListing> linked_pull_requests(const ProviderService& service,
                                                std::string_view repository_id,
                                                LinkedRemote linked);
// The comments of one pull or merge request, oldest first; read live, never cached.
Result<std::vector<pa::ReviewComment>> pr_comments(const ProviderService& service,
                                                   std::string_view repository_id,
                                                   uint64_t number,
                                                   const git::GitContext& repository);
Result<std::vector<pa::ReviewComment>> linked_pr_comments(const ProviderService& service,
                                                          LinkedRemote linked, uint64_t number);
// One merge request entry made whole (detail, pipelines of its head); never fails, a failed
// read marks it partial, as does `has_more`.
std::pair<std::size_t, pa::PullRequest> gitlab_enrich_merge_request(
    const pa::GitLabClient& client, std::string_view project, std::string_view repository_id,
    bool has_more, std::size_t index, const json::Value& entry);

// ---- Gateway records and review warnings --------------------------------------------
//
// The readers of the cloud gateway's JSON: strict, the first missing or ill-typed member
// refuses the whole object with VNT-CLOUD-0510, and nothing partial is returned.

// A notice attached to a pull-request read whose result is incomplete.
struct ReviewWarning {
  std::string code;
  std::string summary;
  std::string recommended_action;

  friend bool operator==(const ReviewWarning&, const ReviewWarning&) = default;
};

// The member's text, untrimmed, when it is a string that is not blank; otherwise
// "the {context} carried no valid {member}".
Result<std::string> json_required_string(const json::Value& object, std::string_view member,
                                         std::string_view context);
Result<pa::ConnectionState> parse_gateway_connection_state(std::string_view text);
Result<std::optional<pa::AppInstallation>> gateway_app_installation(const json::Value& connection);
Result<pa::ProviderConnection> gateway_provider_connection(const json::Value& connection);
Result<pa::PullRequest> gateway_pull_request(const json::Value& pull_request,
                                             std::string_view repository_id);
Result<pa::ProviderRepository> gateway_provider_repository(const json::Value& repository);
// The cursor of a gateway page's next page: none when "nextCursor" is absent, not a text, or
// empty (an empty cursor would ask for the first page again).
std::optional<std::string> gateway_next_cursor(const json::Value& page);

ReviewWarning bounded_read_warning(std::string summary);
// Appends each warning unless one with the same code and summary is already held (those
// appended earlier in the same call included).
void merge_unique_warnings(std::vector<ReviewWarning>& warnings, std::vector<ReviewWarning> add);

// Scheme, host and port all equal, byte for byte.
bool provider_endpoint_eq(const ProviderOrigin& a, const ProviderOrigin& b);
// Stable, ascending by the bytes of created_at.
void sort_review_comments(std::vector<pa::ReviewComment>& comments);
// name = "displayName" when not blank (kept untrimmed), else "login"; email empty.
Result<pa::Person> provider_person_from_json(const json::Value& object, std::string_view context);
// The one check a gateway pull request's automation entry stands for.
Result<std::vector<pa::CheckRun>> provider_automation_check_from_json(
    const json::Value& pull_request, const json::Value& automation, pa::CheckRunState state);
std::optional<pa::CheckRunState> parse_check_run_state(std::string_view text);
VntError invalid_provider_capabilities_error(std::string_view description);
Result<std::vector<std::string>> collect_pr_labels(const json::Value::Array& elements);
Result<std::vector<std::string>> collect_provider_scopes(const json::Value::Array& elements);

// What every gateway listing says about itself. `cached` is true exactly when the page came
// from the gateway's cache, and then `cached_at` holds its time.
struct GatewayResultMetadata {
  std::vector<ReviewWarning> warnings;
  std::optional<std::string> cached_at;
  bool cached = false;
  bool partial = false;
};

// "partial", "warnings", "cachedAt" and "freshness" of a gateway page; each refusal is
// VNT-CLOUD-0510 naming `label` ("{label} carried no completeness state", ...). A freshness
// that contradicts the cache time is refused, never guessed.
Result<GatewayResultMetadata> gateway_result_metadata(const json::Value& page,
                                                      std::string_view label);
// Warning records, the first bad one refusing the list.
Result<std::vector<ReviewWarning>> gateway_warnings(const json::Value::Array& elements);
// The comment records of an activity page, in array order, each with `pr_number`; the first
// bad one refuses the list.
Result<std::vector<pa::ReviewComment>> gateway_review_comments(const json::Value::Array& elements,
                                                               uint64_t pr_number);
// One review record as a review item; none for a review that was never submitted (no
// non-blank "submittedAt").
Result<std::optional<pa::ReviewComment>> gateway_review(const json::Value& review,
                                                        uint64_t pr_number);

// ---- Review results --------------------------------------------------------------------

enum class DataFreshness { Live, Cached };

// A repository's pull or merge requests as the page shows them. `cached_at` is present
// exactly when `freshness` is Cached.
struct PullRequestList {
  std::vector<pa::PullRequest> pull_requests;
  DataFreshness freshness = DataFreshness::Live;
  std::optional<std::string> cached_at;
  bool partial = false;
  std::vector<ReviewWarning> warnings;

  friend bool operator==(const PullRequestList&, const PullRequestList&) = default;
};

// The comments and reviews of one pull or merge request, oldest first.
struct PrCommentsPage {
  std::vector<pa::ReviewComment> comments;
  bool partial = false;
  std::vector<ReviewWarning> warnings;

  friend bool operator==(const PrCommentsPage&, const PrCommentsPage&) = default;
};

// The gateway route's bounds: pages read and the size asked for.
inline constexpr std::uint32_t kGatewayPullRequestPageSize = 12;
inline constexpr std::size_t kGatewayPullRequestPages = 5;
inline constexpr std::uint32_t kGatewayActivityPageSize = 100;
inline constexpr std::size_t kGatewayActivityPages = 10;

}  // namespace vnt::core::providers
