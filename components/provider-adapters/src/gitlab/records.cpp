/*
 * Converts GitLab's JSON for people, projects, pipelines, merge requests and notes into the same
 * records the GitHub side produces. Small helpers map GitLab's status words and access levels to
 * the shared enums and flags, and each has a result for words it does not know. The merge request
 * converter draws on most of them and combines the JSON with checks and a description supplied by
 * the caller. No network access happens here, and missing members become defaults.
 */
#include "vantorel/provider-adapters/gitlab.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/json_terms.h"
#include "vantorel/provider-adapters/issues.h"

namespace vnt::provider_adapters {
namespace {

// Lower bounds in GitLab's ordered scale of access levels; a level grants everything whose bound
// it reaches.
constexpr uint64_t kReporterAccess = 20;
constexpr uint64_t kDeveloperAccess = 30;
constexpr uint64_t kOwnerAccess = 50;

// A level on the project itself takes precedence, and the group's level is read only without one.
// 0 means that neither was given, which gitlab_repository_from_json treats differently from a low
// level.
uint64_t access_level(const json::Value& project) {
  const json::Value& permissions = member_of(project, "permissions");
  if (auto level = unsigned_member(member_of(permissions, "project_access"), "access_level"))
    return *level;
  return unsigned_member(member_of(permissions, "group_access"), "access_level").value_or(0);
}

// GitLab spells "canceled" with one l, unlike GitHub's check runs. Statuses of unfinished
// pipelines such as "running", and a missing status, end up as Pending.
CheckRunState pipeline_state(const std::optional<std::string>& status) {
  if (status == "success") return CheckRunState::Success;
  if (status == "failed") return CheckRunState::Failure;
  if (status == "canceled") return CheckRunState::Cancelled;
  if (status == "skipped") return CheckRunState::Skipped;
  return CheckRunState::Pending;
}

// Shared by pipelines listed for a commit and by a merge request's head pipeline; only the name
// differs, so the same pipeline gets the same id by either route.
CheckRun pipeline_check(const json::Value& pipeline, std::string name) {
  CheckRun run;
  run.id = "gl-pipe-" + std::to_string(unsigned_member(pipeline, "id").value_or(0));
  run.name = std::move(name);
  run.state = pipeline_state(string_member(pipeline, "status"));
  run.duration_sec = unsigned_member(pipeline, "duration");
  run.url = string_member(pipeline, "web_url");
  return run;
}

PullRequestMergeability merge_status(const std::optional<std::string>& status) {
  if (status == "can_be_merged") return PullRequestMergeability::Mergeable;
  if (status == "cannot_be_merged") return PullRequestMergeability::Conflicting;
  if (status == "checking") return PullRequestMergeability::Checking;
  return PullRequestMergeability::Unknown;
}

// The match is exact in case and includes the space: "Draft: Fix login" counts, "draft: Fix login"
// and "Draft:Fix login" do not.
bool has_draft_prefix(std::string_view title) {
  return title.starts_with("Draft: ") || title.starts_with("WIP: ");
}

}  // namespace

// The username comes first because it identifies the account; the display name is only a fallback.
Person gitlab_person_from_json(const json::Value& user) {
  auto name = string_member(user, "username");
  if (!name) name = string_member(user, "name");
  return person_named(std::move(name));
}

ProviderRepository gitlab_repository_from_json(const json::Value& project) {
  ProviderRepository repo;
  set_full_name(repo, string_member(project, "path_with_namespace").value_or(""));
  const uint64_t access = access_level(project);
  const auto id = unsigned_member(project, "id");
  repo.provider_repository_id = id ? std::to_string(*id) : repo.full_name;
  repo.web_url = string_member(project, "web_url").value_or("");
  repo.ssh_url = string_member(project, "ssh_url_to_repo");
  repo.https_url = string_member(project, "http_url_to_repo");
  repo.default_branch = string_member(project, "default_branch");
  repo.is_private = string_member(project, "visibility") == "private";
  // Level 0 means unknown, and a project GitLab returned is then taken as readable. Level 10 gives
  // no rights at all, 30 gives read and write, and 40 still falls short of admin.
  repo.permissions.read = access == 0 || access >= kReporterAccess;
  repo.permissions.write = access >= kDeveloperAccess;
  repo.permissions.admin = access >= kOwnerAccess;
  return repo;
}

CheckRun gitlab_pipeline_from_json(const json::Value& pipeline) {
  return pipeline_check(pipeline,
                        "pipeline #" + std::to_string(unsigned_member(pipeline, "iid").value_or(0)));
}

PullRequest gitlab_pull_request_from_json(std::string_view repository_id,
                                          const json::Value& mr, std::vector<CheckRun> checks,
                                          const std::optional<std::string>& description) {
  PullRequest pr;
  pr.number = unsigned_member(mr, "iid").value_or(0);
  pr.title = string_member(mr, "title").value_or("");
  pr.is_draft = has_draft_prefix(pr.title);
  const auto state = string_member(mr, "state");
  // Merged and closed win over the draft prefix, so a merged "Draft: x" has the state Merged while
  // is_draft stays true. Any other state, or none, gives Draft or Open depending on the title.
  if (state == "merged") pr.state = PullRequestState::Merged;
  else if (state == "closed") pr.state = PullRequestState::Closed;
  else pr.state = pr.is_draft ? PullRequestState::Draft : PullRequestState::Open;

  const json::Value& head_pipeline = member_of(mr, "head_pipeline");
  const auto head_status = string_member(head_pipeline, "status");
  // The head pipeline is added behind the checks the caller passed in, and only if it has a
  // status; an absent pipeline would otherwise show up as a pending check with id 0. This must
  // happen before checks is moved into pr.
  if (head_status && !head_status->empty()) checks.push_back(pipeline_check(head_pipeline, "pipeline"));

  // Falls back to the project-wide number, so pr.number has to be set by now: id 9001 gives
  // "gl-mr-9001", and no id with iid 7 gives "gl-mr-7".
  pr.id = "gl-mr-" + std::to_string(unsigned_member(mr, "id").value_or(pr.number));
  pr.repository_id = std::string(repository_id);
  pr.provider = ProviderKind::Gitlab;
  pr.author = gitlab_person_from_json(member_of(mr, "author"));
  pr.url = string_member(mr, "web_url").value_or("");
  pr.base_ref = string_member(mr, "target_branch").value_or("");
  pr.head_ref = string_member(mr, "source_branch").value_or("");
  pr.head_oid = string_member(mr, "sha").value_or("");
  const uint64_t notes = unsigned_member(mr, "user_notes_count").value_or(0);
  // Derived from the note count alone: one note or more gives ReviewRequired, zero gives None.
  pr.review_decision = notes > 0 ? ReviewDecision::ReviewRequired : ReviewDecision::None;
  for (const auto& reviewer : elements_of(member_of(mr, "reviewers")))
    pr.reviewers.push_back(PrReviewer{gitlab_person_from_json(reviewer), ReviewDecision::ReviewRequired});
  for (const auto& label : elements_of(member_of(mr, "labels")))
    if (label.is_string()) pr.labels.push_back(label.as_string());
  pr.milestone = string_member(member_of(mr, "milestone"), "title");
  // A view into the caller's description, which must stay alive during this call. Without a
  // description the issue keys and dependencies are searched for in empty text; the description
  // inside mr is not consulted.
  const std::string_view text = description ? std::string_view(*description) : std::string_view();
  pr.linked_issue_keys = linked_issue_keys(text);
  pr.checks = std::move(checks);
  pr.mergeable = merge_status(string_member(mr, "merge_status"));
  // Capped before the cast, which would otherwise wrap: 4294967296 would turn into 0, but is
  // stored as 4294967295. The other two counters follow the same rule.
  pr.commits_count = static_cast<uint32_t>(
      std::min<uint64_t>(unsigned_member(mr, "commits_count").value_or(0), UINT32_MAX));
  // GitLab sends this count as a string, so it is parsed; missing or unparsable text gives 0.
  const auto changes = string_member(mr, "changes_count");
  pr.changed_files = static_cast<uint32_t>(
      std::min<uint64_t>(changes ? parse_plain_decimal(*changes).value_or(0) : 0, UINT32_MAX));
  pr.comment_count = static_cast<uint32_t>(std::min<uint64_t>(notes, UINT32_MAX));
  pr.depends_on_pr_numbers = depends_on_pr_numbers(text);
  pr.created_at = string_member(mr, "created_at").value_or("");
  pr.updated_at = string_member(mr, "updated_at").value_or("");
  return pr;
}

ReviewComment gitlab_note_from_json(const json::Value& note, uint64_t merge_request_number) {
  ReviewComment comment;
  comment.id = "gl-note-" + std::to_string(unsigned_member(note, "id").value_or(0));
  comment.kind = ReviewCommentKind::Comment;
  comment.author = gitlab_person_from_json(member_of(note, "author"));
  comment.body = string_member(note, "body").value_or("");
  comment.created_at = string_member(note, "created_at").value_or("");
  comment.pr_number = merge_request_number;
  // Only notes on the diff have a position, so path and line stay empty for general discussion. A
  // note on a removed line has no new_line and keeps just its path.
  const json::Value& position = member_of(note, "position");
  comment.path = string_member(position, "new_path");
  comment.line = unsigned_member(position, "new_line");
  // Stays optional, so a note without the member can be told apart from one that is unresolved.
  comment.is_resolved = bool_member(note, "resolved");
  comment.is_suggestion = is_suggestion_body(comment.body);
  return comment;
}

}  // namespace vnt::provider_adapters
