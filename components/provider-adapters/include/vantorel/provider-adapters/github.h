// The GitHub client: the OAuth device flow on the web base URL, and the REST reads of the
// signed-in user, repositories, pull requests with their reviews, comments and checks on the
// API base URL; with the converters of GitHub's JSON into the shared records and the
// assembly of one listed pull request into a full `PullRequest`. Every request goes through
// the pinned-origin `ProviderHttpClient`; every value put into a path or query is
// percent-encoded, so no text from an answer can redirect a later request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantorel/http/http.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/http_client.h"
#include "vantorel/provider-adapters/pull_requests.h"
#include "vantorel/provider-adapters/records.h"

namespace vnt::provider_adapters {

inline constexpr std::string_view kGitHubDeviceScope = "repo,read:org";
inline constexpr std::string_view kGitHubDeviceGrantType =
    "urn:ietf:params:oauth:grant-type:device_code";
inline constexpr uint64_t kGitHubMinPollIntervalSecs = 5;
inline constexpr uint64_t kGitHubDefaultDeviceLifetimeSecs = 900;
inline constexpr std::string_view kGitHubDeviceClientIdVariable =
    "VANTOREL_DESKTOP_PROVIDER_GITHUB_DEVICE_OAUTH_CLIENT_ID";

// The OAuth client id of the device flow: the variable's value exactly as set, none when it
// is unset or empty. No id is built in.
std::optional<std::string> github_device_client_id(
    const http::EnvironmentReader& environment = http::process_environment());

struct GitHubDeviceAuthorization {
  std::string attempt_id;  // "df-" and a random UUID; GitHub never sees it
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  uint64_t interval_secs = kGitHubMinPollIntervalSecs;  // never below 5
  uint64_t expires_in_secs = kGitHubDefaultDeviceLifetimeSecs;

  friend bool operator==(const GitHubDeviceAuthorization&,
                         const GitHubDeviceAuthorization&) = default;
};

// The outcome of one poll; only `Authorized` carries something, the access token.
struct GitHubDevicePoll {
  enum class Kind { Pending, SlowDown, Authorized, Expired, Denied };
  Kind kind = Kind::Pending;
  std::string access_token;

  friend bool operator==(const GitHubDevicePoll&, const GitHubDevicePoll&) = default;
};

// One page of a repository's pull requests as GitHub lists them, at most the limit asked.
struct GitHubPullRequestList {
  std::vector<json::Value> items;
  bool has_more = false;
};

class GitHubClient {
 public:
  using Sleep = ProviderHttpClient::Sleep;

  // Never fails: an unusable base URL makes each request on that side fail. The token goes
  // only to the API side; the device-flow posts are always sent without one.
  GitHubClient(std::shared_ptr<http::HttpTransport> transport, std::string_view api_base_url,
               std::string_view web_base_url, std::optional<std::string> token,
               Sleep sleep = sleep_for_seconds);

  // POST "/login/device/code" on the web side.
  Result<GitHubDeviceAuthorization> start_device_flow(std::string_view client_id) const;
  // POST "/login/oauth/access_token" on the web side; keeps no state and never waits.
  Result<GitHubDevicePoll> poll_device_flow(std::string_view client_id,
                                            std::string_view device_code) const;

  // GET "/user".
  Result<ProviderIdentity> current_user() const;
  // GET "/user/orgs": the logins of the first page.
  Result<std::vector<std::string>> organizations() const;

  // One page of the repositories the user can reach; the cursor is the page number.
  Result<ProviderRepositoryPage> repositories_page(const std::optional<std::string>& cursor,
                                                   uint32_t limit) const;
  Result<ProviderRepository> repository(std::string_view owner, std::string_view repo) const;
  // At most `limit` (1 to 100) pull requests; one more is asked for to learn whether more
  // exist, and a next link must lie on the pinned origin.
  Result<GitHubPullRequestList> pull_requests(std::string_view owner, std::string_view repo,
                                              std::string_view state, uint64_t limit) const;
  Result<json::Value> pull_request(std::string_view owner, std::string_view repo,
                                   uint64_t number) const;
  Result<std::vector<json::Value>> pull_request_reviews(std::string_view owner,
                                                        std::string_view repo,
                                                        uint64_t number) const;
  Result<std::vector<json::Value>> issue_comments(std::string_view owner, std::string_view repo,
                                                  uint64_t number) const;
  Result<std::vector<json::Value>> review_comments(std::string_view owner, std::string_view repo,
                                                   uint64_t number) const;
  Result<std::vector<json::Value>> check_runs(std::string_view owner, std::string_view repo,
                                              std::string_view sha) const;
  Result<std::vector<json::Value>> commit_statuses(std::string_view owner,
                                                   std::string_view repo,
                                                   std::string_view sha) const;

  const ProviderHttpClient& api() const { return api_; }
  const ProviderHttpClient& web() const { return web_; }

 private:
  Result<json::Value> get_json(const std::string& path) const;
  Result<std::vector<json::Value>> get_list(const std::string& path,
                                            std::string_view member) const;

  ProviderHttpClient api_;
  ProviderHttpClient web_;
};

// Check runs ("gh-check-{id}") and commit statuses ("gh-status-{id}"); total: a missing or
// ill-typed member only gives its default.
CheckRun github_check_run_from_json(const json::Value& value,
                                    const std::optional<std::string>& cached_at = std::nullopt);
CheckRun github_status_from_json(const json::Value& value,
                                 const std::optional<std::string>& cached_at = std::nullopt);
std::vector<CheckRun> collect_github_check_runs(const std::vector<json::Value>& values);
std::vector<CheckRun> collect_github_statuses(const std::vector<json::Value>& values);

ProviderRepository github_repository_from_json(const json::Value& value);
ReviewComment github_issue_comment_from_json(const json::Value& value, uint64_t pr_number);
ReviewComment github_review_comment_from_json(const json::Value& value, uint64_t pr_number);

// The record of one pull request from its JSON, its reviews and its checks; `body` feeds the
// issue keys and dependencies. `details_partial` is false.
PullRequest github_pull_request_from_json(std::string_view repository_id,
                                          const json::Value& detail,
                                          const std::vector<json::Value>& reviews,
                                          std::vector<CheckRun> checks,
                                          const std::optional<std::string>& body);

// The read's value; on failure the fallback, and `partial` is set.
json::Value json_or_fallback(Result<json::Value> read, bool& partial,
                             const json::Value& fallback);
// Check runs, then statuses; a failed read counts as empty and sets `partial`.
std::vector<CheckRun> merge_github_checks(Result<std::vector<json::Value>> check_runs,
                                          Result<std::vector<json::Value>> statuses,
                                          bool& partial);

// One list entry made whole: the detail (else the entry), reviews, and the checks of the
// head commit when its sha is known. Never fails; any failed read marks the record partial,
// as does `caller_partial`.
std::pair<std::size_t, PullRequest> github_enrich_pull_request(
    const GitHubClient& client, std::string_view owner, std::string_view repo,
    std::string_view repository_id, bool caller_partial, std::size_t index,
    const json::Value& entry);

}  // namespace vnt::provider_adapters
