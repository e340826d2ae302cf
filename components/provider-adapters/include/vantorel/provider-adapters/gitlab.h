// The GitLab client (REST API version 4, the public service or a self-managed installation,
// also one below a path) and the readers of GitLab's JSON into the shared records. Reads
// only; every request goes through the pinned-origin `ProviderHttpClient`, and every value
// put into a path or query is percent-encoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/http/http.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/http_client.h"
#include "vantorel/provider-adapters/pull_requests.h"
#include "vantorel/provider-adapters/records.h"

namespace vnt::provider_adapters {

inline constexpr std::string_view kGitLabApiRoot = "/api/v4";

// One page of a project's merge requests as GitLab lists them, at most the limit asked.
struct GitLabMergeRequestList {
  std::vector<json::Value> items;
  bool has_more = false;
};

class GitLabClient {
 public:
  using Sleep = ProviderHttpClient::Sleep;

  // The API is `base_url` without its trailing '/' followed by "/api/v4". Never fails: an
  // unusable base makes every request fail.
  GitLabClient(std::shared_ptr<http::HttpTransport> transport, std::string_view base_url,
               std::optional<std::string> token, Sleep sleep = sleep_for_seconds);

  // GET "/user": the username first, then a numeric id, are required.
  Result<ProviderIdentity> current_user() const;
  // GET "/groups": the full paths of the first page.
  Result<std::vector<std::string>> groups() const;
  // One page of the user's projects; the cursor is the page number.
  Result<ProviderRepositoryPage> projects_page(const std::optional<std::string>& cursor,
                                               uint32_t limit) const;
  // A numeric id or a namespace path ("group/sub/project").
  Result<ProviderRepository> project(std::string_view id_or_path) const;
  // At most `limit` (1 to 100) merge requests; one more is asked for to learn whether more
  // exist, and a next link must lie on the pinned origin.
  Result<GitLabMergeRequestList> merge_requests(std::string_view project_path,
                                                std::string_view state, uint64_t limit) const;
  Result<json::Value> merge_request(std::string_view project_path, uint64_t number) const;
  Result<std::vector<json::Value>> merge_request_notes(std::string_view project_path,
                                                       uint64_t number) const;
  Result<std::vector<json::Value>> pipelines_for_commit(std::string_view project_path,
                                                        std::string_view commit) const;

  const ProviderHttpClient& api() const { return api_; }

 private:
  Result<json::Value> get_json(const std::string& path) const;
  Result<std::vector<json::Value>> get_list(const std::string& path) const;

  ProviderHttpClient api_;
};

// The answer of a GitLab read; the same rules as every provider answer.
inline Result<json::Value> parse_gitlab_json(std::string_view body) {
  return parse_provider_json(body);
}

// The readers never fail: a missing or ill-typed member gives its default.
Person gitlab_person_from_json(const json::Value& user);
ProviderRepository gitlab_repository_from_json(const json::Value& project);
CheckRun gitlab_pipeline_from_json(const json::Value& pipeline);
// `checks` are taken over; the head pipeline, when it has a status, is appended as
// "pipeline". `details_partial` is false.
PullRequest gitlab_pull_request_from_json(std::string_view repository_id,
                                          const json::Value& merge_request,
                                          std::vector<CheckRun> checks,
                                          const std::optional<std::string>& description);
ReviewComment gitlab_note_from_json(const json::Value& note, uint64_t merge_request_number);

}  // namespace vnt::provider_adapters
