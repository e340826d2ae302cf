/*
 * Turns GitHub's two kinds of commit result, check runs and commit statuses, into the shared
 * CheckRun record. The list converters keep the order and length of their input and hand each
 * element to the matching single-value converter. Those read every member separately and fill in a
 * default where one is missing, so there is no error result for a caller to handle.
 */
#include "vantorel/provider-adapters/github.h"

#include <string>

#include "common/json_terms.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {
namespace {

// The prefix keeps the two sources apart: check run 42 becomes "gh-check-42" and status 42 becomes
// "gh-status-42". Values without a readable id all get 0 and so share one id.
std::string prefixed_id(std::string_view prefix, const json::Value& value) {
  return std::string(prefix) + std::to_string(unsigned_member(value, "id").value_or(0));
}

CheckRunState check_run_state(const json::Value& value) {
  // A missing status is nullopt, which also differs from "completed", so it counts as pending. The
  // conclusion matters only once this test has passed.
  if (string_member(value, "status") != "completed") return CheckRunState::Pending;
  const auto conclusion = string_member(value, "conclusion");
  if (!conclusion) return CheckRunState::Pending;
  if (*conclusion == "success") return CheckRunState::Success;
  if (*conclusion == "failure") return CheckRunState::Failure;
  if (*conclusion == "cancelled") return CheckRunState::Cancelled;
  if (*conclusion == "neutral") return CheckRunState::Neutral;
  if (*conclusion == "skipped") return CheckRunState::Skipped;
  return CheckRunState::Pending;
}

std::optional<uint64_t> run_duration(const json::Value& value) {
  const auto started = string_member(value, "started_at");
  const auto completed = string_member(value, "completed_at");
  if (!started || !completed) return std::nullopt;
  const auto start = parse_utc_timestamp(*started);
  const auto end = parse_utc_timestamp(*completed);
  // The order test must come before the subtraction, because a negative span does not fit the
  // unsigned result: 1000 to 1090 gives 90, equal times give 0, and 1000 to 990 gives nullopt.
  if (!start || !end || *end < *start) return std::nullopt;
  return *end - *start;
}

// "error" and "failure" collapse into Failure; a missing or unlisted state is Pending.
CheckRunState status_state(const json::Value& value) {
  const auto state = string_member(value, "state");
  if (state == "success") return CheckRunState::Success;
  if (state == "failure" || state == "error") return CheckRunState::Failure;
  return CheckRunState::Pending;
}

}  // namespace

CheckRun github_check_run_from_json(const json::Value& value,
                                    const std::optional<std::string>& cached_at) {
  CheckRun run;
  run.id = prefixed_id("gh-check-", value);
  run.name = string_member(value, "name").value_or("");
  run.state = check_run_state(value);
  run.duration_sec = run_duration(value);
  run.url = string_member(value, "html_url");
  run.cached_at = cached_at;
  return run;
}

// Leaves duration_sec at its default, since no start and end times are read from a status.
CheckRun github_status_from_json(const json::Value& value,
                                 const std::optional<std::string>& cached_at) {
  CheckRun run;
  run.id = prefixed_id("gh-status-", value);
  run.name = string_member(value, "context").value_or("");
  run.state = status_state(value);
  run.url = string_member(value, "target_url");
  run.cached_at = cached_at;
  return run;
}

std::vector<CheckRun> collect_github_check_runs(const std::vector<json::Value>& values) {
  std::vector<CheckRun> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(github_check_run_from_json(value));
  return out;
}

std::vector<CheckRun> collect_github_statuses(const std::vector<json::Value>& values) {
  std::vector<CheckRun> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(github_status_from_json(value));
  return out;
}

}  // namespace vnt::provider_adapters
