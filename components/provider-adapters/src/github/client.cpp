/*
 * Reads GitHub's REST API for the signed-in user, repositories, pull requests and commit checks.
 * Each method builds an encoded path, sends it through api_, and returns either a converted record
 * or the raw JSON for a converter to handle later. Single objects go through get_json and plain
 * lists through get_list, while the repository and pull request listings use the shared paging
 * helpers. A failed request or parse ends the method early with that error. The second HTTP
 * client, web_, is set up here without a token and serves the device sign-in flow.
 */
#include "vantorel/provider-adapters/github.h"

#include <string>
#include <utility>

#include "common/json_terms.h"
#include "common/paging.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {
namespace {

// "/repos/{owner}/{repo}", each part encoded.
std::string repo_path(std::string_view owner, std::string_view repo) {
  return "/repos/" + percent_encode_path_segment(owner) + "/" + percent_encode_path_segment(repo);
}

std::string pull_path(std::string_view owner, std::string_view repo, uint64_t number) {
  return repo_path(owner, repo) + "/pulls/" + std::to_string(number);
}

// The sha is encoded like any other segment, so a character with a meaning in URLs cannot change
// the shape of the path.
std::string commit_path(std::string_view owner, std::string_view repo, std::string_view sha) {
  return repo_path(owner, repo) + "/commits/" + percent_encode_path_segment(sha);
}

}  // namespace

// Both clients share one transport. api_ takes copies of transport and sleep and web_ then moves
// them, which works only while api_ is declared before web_ in the class, because members are
// initialised in declaration order. web_ gets nullopt for the token, so its requests carry no
// Authorization header.
GitHubClient::GitHubClient(std::shared_ptr<http::HttpTransport> transport,
                           std::string_view api_base_url, std::string_view web_base_url,
                           std::optional<std::string> token, Sleep sleep)
    : api_(transport, api_base_url, std::move(token), sleep),
      web_(std::move(transport), web_base_url, std::nullopt, std::move(sleep)) {}

// Keeps just the body. The status, the next link and the location in the response are dropped, so
// a caller that has to page needs the paging helpers instead.
Result<json::Value> GitHubClient::get_json(const std::string& path) const {
  VNT_TRY(ProviderResponse response, api_.get(path));
  return parse_provider_json(response.body);
}

// An empty member means the response itself is the array; otherwise the array is taken from that
// member of the response object. One request is made, so the result holds what that single answer
// contains.
Result<std::vector<json::Value>> GitHubClient::get_list(const std::string& path,
                                                        std::string_view member) const {
  VNT_TRY(json::Value value, get_json(path));
  const json::Value& list = member.empty() ? value : member_of(value, member);
  return elements_of(list);
}

Result<ProviderIdentity> GitHubClient::current_user() const {
  VNT_TRY(json::Value value, get_json("/user"));
  ProviderIdentity identity;
  VNT_TRY(identity.login, required_json_string(value, "login"));
  // The id has to stay the same when the user renames the account, so login is no substitute for
  // it. A numeric id such as 1234 becomes "1234"; node_id is tried next, and with neither the call
  // fails.
  if (const auto id = unsigned_member(value, "id"))
    identity.id = std::to_string(*id);
  else if (auto node_id = string_member(value, "node_id"))
    identity.id = std::move(*node_id);
  else
    return provider_unreachable_error("missing immutable id in /user");
  // Needs login to be filled in already, as it is the fallback for an account without a display
  // name.
  identity.display_name = string_member(value, "name").value_or(identity.login);
  identity.avatar_url = string_member(value, "avatar_url");
  return identity;
}

Result<std::vector<std::string>> GitHubClient::organizations() const {
  VNT_TRY(json::Value value, get_json("/user/orgs"));
  return collect_logins(elements_of(value));
}

Result<ProviderRepositoryPage> GitHubClient::repositories_page(
    const std::optional<std::string>& cursor, uint32_t limit) const {
  return read_repository_page(
      api_, "/user/repos?affiliation=owner,collaborator,organization_member&sort=updated"
            "&direction=desc",
      cursor, limit, &github_repository_from_json);
}

Result<ProviderRepository> GitHubClient::repository(std::string_view owner,
                                                    std::string_view repo) const {
  VNT_TRY(json::Value value, get_json(repo_path(owner, repo)));
  return github_repository_from_json(value);
}

Result<GitHubPullRequestList> GitHubClient::pull_requests(std::string_view owner,
                                                          std::string_view repo,
                                                          std::string_view state,
                                                          uint64_t limit) const {
  // The part of the URL that does not depend on the page size is built once. For state "open" and
  // a per_page of 30 the query ends up as "?state=open&per_page=30&sort=updated&direction=desc".
  const std::string prefix = repo_path(owner, repo) + "/pulls?state=" +
                             percent_encode_path_segment(state) + "&per_page=";
  // The helper checks the limit and passes the page size to the lambda, which may not assume it
  // equals limit. The lambda holds prefix by reference, so it must not outlive this call.
  VNT_TRY(LimitedList list,
          read_limited_list(api_, limit, "pull request list limit must be between 1 and 100",
                            [&](uint64_t per_page) {
                              return prefix + std::to_string(per_page) +
                                     "&sort=updated&direction=desc";
                            }));
  return GitHubPullRequestList{std::move(list.items), list.has_more};
}

Result<json::Value> GitHubClient::pull_request(std::string_view owner, std::string_view repo,
                                               uint64_t number) const {
  return get_json(pull_path(owner, repo, number));
}

Result<std::vector<json::Value>> GitHubClient::pull_request_reviews(std::string_view owner,
                                                                    std::string_view repo,
                                                                    uint64_t number) const {
  return get_list(pull_path(owner, repo, number) + "/reviews", {});
}

// GitHub treats a pull request as an issue with the same number, and its general conversation is
// found under the issues path. Comments attached to lines of the diff come from review_comments.
Result<std::vector<json::Value>> GitHubClient::issue_comments(std::string_view owner,
                                                              std::string_view repo,
                                                              uint64_t number) const {
  return get_list(repo_path(owner, repo) + "/issues/" + std::to_string(number) + "/comments", {});
}

Result<std::vector<json::Value>> GitHubClient::review_comments(std::string_view owner,
                                                               std::string_view repo,
                                                               uint64_t number) const {
  return get_list(pull_path(owner, repo, number) + "/comments", {});
}

// This endpoint wraps its array in an object, hence the member name; without it get_list would
// look for elements in the wrapper.
Result<std::vector<json::Value>> GitHubClient::check_runs(std::string_view owner,
                                                          std::string_view repo,
                                                          std::string_view sha) const {
  return get_list(commit_path(owner, repo, sha) + "/check-runs", "check_runs");
}

// Asks for the combined status of the commit, again an object with the array inside, here under
// "statuses".
Result<std::vector<json::Value>> GitHubClient::commit_statuses(std::string_view owner,
                                                               std::string_view repo,
                                                               std::string_view sha) const {
  return get_list(commit_path(owner, repo, sha) + "/status", "statuses");
}

}  // namespace vnt::provider_adapters
