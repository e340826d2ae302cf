#include "vantorel/provider-adapters/github.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "common/json_terms.h"
#include "vantorel/provider-adapters/issues.h"

namespace vnt::provider_adapters {
namespace {

uint32_t count32(const json::Value& value, std::string_view key) {
  const uint64_t n = unsigned_member(value, key).value_or(0);
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

PullRequestState state_of(const json::Value& detail, bool is_draft) {
  const json::Value* merged_at = detail.find("merged_at");
  if (merged_at && !merged_at->is_null()) return PullRequestState::Merged;
  if (string_member(detail, "state") == "closed") return PullRequestState::Closed;
  return is_draft ? PullRequestState::Draft : PullRequestState::Open;
}

// A review's state as a reviewer's standing; none for a review that does not count.
std::optional<ReviewDecision> reviewer_state(const std::optional<std::string>& state) {
  if (state == "APPROVED") return ReviewDecision::Approved;
  if (state == "CHANGES_REQUESTED") return ReviewDecision::ChangesRequested;
  if (state == "COMMENTED" || state == "DISMISSED") return ReviewDecision::ReviewRequired;
  return std::nullopt;
}

// Each reviewer's last approval or change request decides for that reviewer; a comment or a
// pending review leaves it, a dismissed review is no decision.
ReviewDecision review_decision(const std::vector<json::Value>& reviews) {
  std::vector<std::pair<std::string, ReviewDecision>> decisions;
  for (const auto& review : reviews) {
    const auto state = string_member(review, "state");
    if (state != "APPROVED" && state != "CHANGES_REQUESTED") continue;
    const std::string key = string_member(member_of(review, "user"), "login").value_or("");
    const ReviewDecision decision =
        *state == "APPROVED" ? ReviewDecision::Approved : ReviewDecision::ChangesRequested;
    auto it = std::find_if(decisions.begin(), decisions.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it == decisions.end()) decisions.emplace_back(key, decision);
    else it->second = decision;
  }
  const auto any = [&](ReviewDecision wanted) {
    return std::any_of(decisions.begin(), decisions.end(),
                       [&](const auto& entry) { return entry.second == wanted; });
  };
  if (any(ReviewDecision::ChangesRequested)) return ReviewDecision::ChangesRequested;
  if (any(ReviewDecision::Approved)) return ReviewDecision::Approved;
  return reviews.empty() ? ReviewDecision::None : ReviewDecision::ReviewRequired;
}

std::vector<PrReviewer> reviewers_of(const std::vector<json::Value>& reviews) {
  std::vector<std::pair<std::string, PrReviewer>> entries;
  for (const auto& review : reviews) {
    const auto state = reviewer_state(string_member(review, "state"));
    if (!state) continue;
    const auto login = string_member(member_of(review, "user"), "login");
    const std::string key = login.value_or("");
    PrReviewer reviewer{person_named(login), *state};
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it == entries.end()) entries.emplace_back(key, std::move(reviewer));
    else it->second = std::move(reviewer);
  }
  std::vector<PrReviewer> out;
  out.reserve(entries.size());
  for (auto& entry : entries) out.push_back(std::move(entry.second));
  return out;
}

PullRequestMergeability mergeability(const json::Value& detail) {
  const auto merge_state = string_member(detail, "mergeable_state");
  if (merge_state == "dirty") return PullRequestMergeability::Conflicting;
  if (merge_state == "blocked") return PullRequestMergeability::Blocked;
  const auto mergeable = bool_member(detail, "mergeable");
  if (mergeable)
    return *mergeable ? PullRequestMergeability::Mergeable : PullRequestMergeability::Conflicting;
  const bool still_computing = !merge_state || *merge_state == "unknown";
  return still_computing ? PullRequestMergeability::Checking : PullRequestMergeability::Unknown;
}

}  // namespace

PullRequest github_pull_request_from_json(std::string_view repository_id,
                                          const json::Value& detail,
                                          const std::vector<json::Value>& reviews,
                                          std::vector<CheckRun> checks,
                                          const std::optional<std::string>& body) {
  PullRequest pr;
  pr.number = unsigned_member(detail, "number").value_or(0);
  pr.is_draft = bool_member(detail, "draft").value_or(false);
  pr.state = state_of(detail, pr.is_draft);
  pr.review_decision = review_decision(reviews);
  pr.reviewers = reviewers_of(reviews);
  pr.id = "gh-pr-" + std::to_string(unsigned_member(detail, "id").value_or(pr.number));
  pr.repository_id = std::string(repository_id);
  pr.provider = ProviderKind::Github;
  pr.title = string_member(detail, "title").value_or("");
  pr.author = person_named(string_member(member_of(detail, "user"), "login"));
  pr.url = string_member(detail, "html_url").value_or("");
  pr.base_ref = string_member(member_of(detail, "base"), "ref").value_or("");
  pr.head_ref = string_member(member_of(detail, "head"), "ref").value_or("");
  pr.head_oid = string_member(member_of(detail, "head"), "sha").value_or("");
  pr.created_at = string_member(detail, "created_at").value_or("");
  pr.updated_at = string_member(detail, "updated_at").value_or("");
  pr.mergeable = mergeability(detail);
  pr.labels = collect_names(elements_of(member_of(detail, "labels")));
  pr.milestone = string_member(member_of(detail, "milestone"), "title");
  const std::string_view text = body ? std::string_view(*body) : std::string_view();
  pr.linked_issue_keys = linked_issue_keys(text);
  pr.depends_on_pr_numbers = depends_on_pr_numbers(text);
  pr.checks = std::move(checks);
  pr.commits_count = count32(detail, "commits");
  pr.additions = unsigned_member(detail, "additions").value_or(0);
  pr.deletions = unsigned_member(detail, "deletions").value_or(0);
  pr.changed_files = count32(detail, "changed_files");
  const uint64_t comments = uint64_t{count32(detail, "comments")} + count32(detail, "review_comments");
  pr.comment_count =
      static_cast<uint32_t>(std::min<uint64_t>(comments, std::numeric_limits<uint32_t>::max()));
  return pr;
}

json::Value json_or_fallback(Result<json::Value> read, bool& partial,
                             const json::Value& fallback) {
  if (read) return std::move(*read);
  partial = true;
  return fallback;
}

std::vector<CheckRun> merge_github_checks(Result<std::vector<json::Value>> check_runs,
                                          Result<std::vector<json::Value>> statuses,
                                          bool& partial) {
  std::vector<CheckRun> out;
  if (check_runs) out = collect_github_check_runs(*check_runs);
  else partial = true;
  if (statuses) {
    auto more = collect_github_statuses(*statuses);
    out.insert(out.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  } else {
    partial = true;
  }
  return out;
}

std::pair<std::size_t, PullRequest> github_enrich_pull_request(
    const GitHubClient& client, std::string_view owner, std::string_view repo,
    std::string_view repository_id, bool caller_partial, std::size_t index,
    const json::Value& entry) {
  bool partial = false;
  const uint64_t number = unsigned_member(entry, "number").value_or(0);
  const json::Value detail =
      json_or_fallback(client.pull_request(owner, repo, number), partial, entry);
  std::vector<json::Value> reviews;
  if (auto read = client.pull_request_reviews(owner, repo, number)) reviews = std::move(*read);
  else partial = true;
  std::vector<CheckRun> checks;
  const std::string sha = string_member(member_of(detail, "head"), "sha").value_or("");
  if (!sha.empty()) {
    auto runs = client.check_runs(owner, repo, sha);
    auto statuses = client.commit_statuses(owner, repo, sha);
    checks = merge_github_checks(std::move(runs), std::move(statuses), partial);
  }
  PullRequest pr = github_pull_request_from_json(repository_id, detail, reviews,
                                                 std::move(checks), string_member(detail, "body"));
  pr.details_partial = partial || caller_partial;
  return {index, std::move(pr)};
}

}  // namespace vnt::provider_adapters
