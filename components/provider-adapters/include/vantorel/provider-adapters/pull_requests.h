// One pull request (a GitHub pull request or a GitLab merge request) as the whole system
// carries it, with its reviewers and checks. The adapters fill these records; the response
// cache and the user interface hold them in one JSON form (descriptors in
// pull_requests_json.h): keys in declaration order, an optional that is none left out,
// `details_partial` always written.
//
// `Person` is the one person record of the system, also the author and committer of commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/read_error.h"

namespace vnt::provider_adapters {

using Person = git::Person;

// "open", "draft", "merged", "closed".
enum class PullRequestState { Open, Draft, Merged, Closed };
// "approved", "changes-requested", "review-required", "none"; also a reviewer's state.
enum class ReviewDecision { Approved, ChangesRequested, ReviewRequired, None };
// "mergeable", "conflicting", "checking", "blocked", "unknown".
enum class PullRequestMergeability { Mergeable, Conflicting, Checking, Blocked, Unknown };
// "success", "failure", "pending", "cancelled", "neutral", "skipped".
enum class CheckRunState { Success, Failure, Pending, Cancelled, Neutral, Skipped };

struct PrReviewer {
  Person person;
  ReviewDecision state = ReviewDecision::None;

  friend bool operator==(const PrReviewer&, const PrReviewer&) = default;
};

// One continuous-integration result shown with a pull request.
struct CheckRun {
  std::string id;  // "gh-check-…", "gh-status-…", …
  std::string name;
  CheckRunState state = CheckRunState::Pending;
  std::optional<uint64_t> duration_sec;
  std::optional<std::string> url;
  // Set only when the record was served from the response cache: the entry's time.
  std::optional<std::string> cached_at;

  friend bool operator==(const CheckRun&, const CheckRun&) = default;
};

struct PullRequest {
  std::string id;             // "gh-pr-…", "gl-mr-…"
  std::string repository_id;  // the catalogue id of the local repository
  uint64_t number = 0;
  ProviderKind provider = ProviderKind::Github;
  std::string title;
  PullRequestState state = PullRequestState::Open;
  Person author;
  std::string base_ref;
  std::string head_ref;
  std::string head_oid;  // may be empty
  std::string created_at;  // the provider's text, unchanged
  std::string updated_at;
  std::string url;
  bool is_draft = false;
  PullRequestMergeability mergeable = PullRequestMergeability::Unknown;
  ReviewDecision review_decision = ReviewDecision::None;
  std::vector<PrReviewer> reviewers;
  std::vector<std::string> labels;
  std::optional<std::string> milestone;
  std::vector<std::string> linked_issue_keys;
  std::vector<CheckRun> checks;
  uint32_t commits_count = 0;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  uint32_t changed_files = 0;
  uint32_t comment_count = 0;
  std::vector<uint64_t> depends_on_pr_numbers;
  std::optional<std::string> change_set_id;
  bool unread_activity = false;
  // The provider data lacked the detailed figures: reviewers are then empty and the counts
  // zero, to be shown as unavailable rather than as facts.
  bool details_partial = false;

  friend bool operator==(const PullRequest&, const PullRequest&) = default;
};

// The list as the response cache keeps it: one compact JSON array of objects.
std::string pull_requests_to_json(const std::vector<PullRequest>& pull_requests);

// Reads a list back: one JSON array of pull requests (object or array form each, enumerations
// as texts or one-key objects), only white space after it. The first refusal ends the read
// with its text and " at line L column C"; no partial list is returned.
Expected<std::vector<PullRequest>, json::ReadError> pull_requests_from_json(std::string_view text);

}  // namespace vnt::provider_adapters
