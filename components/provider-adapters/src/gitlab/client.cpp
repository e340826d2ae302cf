/*
 * Reads GitLab's REST API for the signed-in user, groups, projects, merge requests, notes and
 * pipelines. Methods build an encoded path and send it through the single client api_, whose base
 * URL already includes the API root, so the paths here start right after it. Users and projects
 * come back as converted records, while merge requests, notes and pipelines stay raw JSON for the
 * converters. Any request or parse error is returned to the caller at once.
 */
#include "vantorel/provider-adapters/gitlab.h"

#include <string>
#include <utility>

#include "common/json_terms.h"
#include "common/paging.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {
namespace {

// Trailing slashes have to go before the API root is appended, because the HTTP client trims only
// the end of the finished base URL and would leave a doubled slash in the middle.
std::string api_base(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + std::string(kGitLabApiRoot);
}

// GitLab accepts a numeric id or the full project path here, but the path must fit in one segment:
// "42" gives "/projects/42" and "group/app" gives "/projects/group%2Fapp".
std::string project_path(std::string_view id_or_path) {
  return "/projects/" + percent_encode_path_segment(id_or_path);
}

// The number is GitLab's iid, which counts within one project, not the id that is unique across
// the whole instance.
std::string merge_request_path(std::string_view project, uint64_t number) {
  return project_path(project) + "/merge_requests/" + std::to_string(number);
}

}  // namespace

GitLabClient::GitLabClient(std::shared_ptr<http::HttpTransport> transport,
                           std::string_view base_url, std::optional<std::string> token,
                           Sleep sleep)
    : api_(std::move(transport), api_base(base_url), std::move(token), std::move(sleep)) {}

Result<json::Value> GitLabClient::get_json(const std::string& path) const {
  VNT_TRY(ProviderResponse response, api_.get(path));
  return parse_gitlab_json(response.body);
}

// Makes one request and expects the array at the top level of the answer; no next link is
// followed.
Result<std::vector<json::Value>> GitLabClient::get_list(const std::string& path) const {
  VNT_TRY(json::Value value, get_json(path));
  return elements_of(value);
}

Result<ProviderIdentity> GitLabClient::current_user() const {
  VNT_TRY(json::Value value, get_json("/user"));
  auto username = string_member(value, "username");
  // Username and id are both required, so an answer lacking either fails before any part of the
  // identity is built.
  if (!username) return provider_unreachable_error("missing username in /user");
  const auto id = unsigned_member(value, "id");
  if (!id) return provider_unreachable_error("missing immutable id in /user");
  ProviderIdentity identity;
  identity.id = std::to_string(*id);
  // Must stay ahead of the move into login on the next line, because username is the fallback for
  // a missing name and is no longer usable after the move.
  identity.display_name = string_member(value, "name").value_or(*username);
  identity.login = std::move(*username);
  identity.avatar_url = string_member(value, "avatar_url");
  return identity;
}

Result<std::vector<std::string>> GitLabClient::groups() const {
  VNT_TRY(json::Value value, get_json("/groups"));
  return collect_full_paths(elements_of(value));
}

// The converter is passed as a function pointer, so the paging helper shared with GitHub needs no
// knowledge of GitLab's project format.
Result<ProviderRepositoryPage> GitLabClient::projects_page(
    const std::optional<std::string>& cursor, uint32_t limit) const {
  return read_repository_page(
      api_, "/projects?membership=true&simple=true&order_by=last_activity_at&sort=desc", cursor,
      limit, &gitlab_repository_from_json);
}

Result<ProviderRepository> GitLabClient::project(std::string_view id_or_path) const {
  VNT_TRY(json::Value value, get_json(project_path(id_or_path)));
  return gitlab_repository_from_json(value);
}

Result<GitLabMergeRequestList> GitLabClient::merge_requests(std::string_view project,
                                                            std::string_view state,
                                                            uint64_t limit) const {
  // The helper supplies the page size later through the lambda, so the fixed part ends in
  // "per_page=". With 20 the rest becomes "20&order_by=updated_at&sort=desc".
  const std::string prefix = project_path(project) + "/merge_requests?state=" +
                             percent_encode_path_segment(state) + "&per_page=";
  VNT_TRY(LimitedList list,
          read_limited_list(api_, limit, "merge request list limit must be between 1 and 100",
                            [&](uint64_t per_page) {
                              return prefix + std::to_string(per_page) +
                                     "&order_by=updated_at&sort=desc";
                            }));
  return GitLabMergeRequestList{std::move(list.items), list.has_more};
}

// Returns the merge request unconverted, because gitlab_pull_request_from_json also needs the
// repository id, the checks and the description, which the caller has to gather.
Result<json::Value> GitLabClient::merge_request(std::string_view project, uint64_t number) const {
  return get_json(merge_request_path(project, number));
}

Result<std::vector<json::Value>> GitLabClient::merge_request_notes(std::string_view project,
                                                                   uint64_t number) const {
  return get_list(merge_request_path(project, number) + "/notes");
}

// The commit goes into the query as a filter, so a commit without pipelines is expected to give an
// empty list, not an error.
Result<std::vector<json::Value>> GitLabClient::pipelines_for_commit(
    std::string_view project, std::string_view commit) const {
  return get_list(project_path(project) + "/pipelines?sha=" + percent_encode_path_segment(commit));
}

}  // namespace vnt::provider_adapters
