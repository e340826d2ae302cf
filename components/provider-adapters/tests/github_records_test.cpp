// GitHub's JSON into the shared records: check runs and statuses, repositories, comments, and
// the pull-request record with its state, review decision, reviewers and mergeability.
#include <gtest/gtest.h>

#include "json_text.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::provider_adapters {
namespace {

using testing::json_list;
using testing::json_of;

TEST(GitHubChecks, CheckRunStatesIdsAndDurations) {
  struct Case {
    std::string_view json;
    std::string id;
    CheckRunState state;
    std::optional<uint64_t> duration;
  };
  // A conclusion counts only when status is exactly "completed", lower case; otherwise the run is
  // Pending, as it is for an unlisted conclusion such as timed_out. An id must be a non-negative
  // whole number, up to the largest 64-bit one; anything else gives 0. The duration is end minus
  // start, so 00:00:00 to 00:00:10 gives 10 and equal times give 0. An end before the start, an
  // unreadable time or a missing one gives no duration, not zero.
  const std::vector<Case> cases = {
      {R"({"id":5,"status":"completed","conclusion":"success"})", "gh-check-5", CheckRunState::Success, {}},
      {R"({"id":5,"status":"completed","conclusion":"failure"})", "gh-check-5", CheckRunState::Failure, {}},
      {R"({"status":"completed","conclusion":"cancelled"})", "gh-check-0", CheckRunState::Cancelled, {}},
      {R"({"status":"completed","conclusion":"neutral"})", "gh-check-0", CheckRunState::Neutral, {}},
      {R"({"status":"completed","conclusion":"skipped"})", "gh-check-0", CheckRunState::Skipped, {}},
      {R"({"status":"completed","conclusion":"timed_out"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"status":"completed","conclusion":null})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"status":"in_progress","conclusion":"success"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"status":"queued","conclusion":"failure"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"status":"Completed","conclusion":"success"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"id":"5"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"id":-5})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"id":5.5})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"id":18446744073709551615})", "gh-check-18446744073709551615", CheckRunState::Pending, {}},
      {R"({"started_at":"2026-01-01T00:00:00Z","completed_at":"2026-01-01T00:00:10Z"})", "gh-check-0", CheckRunState::Pending, 10},
      {R"({"started_at":"2026-01-01T00:00:10Z","completed_at":"2026-01-01T00:00:10Z"})", "gh-check-0", CheckRunState::Pending, 0},
      {R"({"started_at":"2026-01-01T00:00:10Z","completed_at":"2026-01-01T00:00:00Z"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"started_at":"yesterday","completed_at":"2026-01-01T00:00:00Z"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"({"completed_at":"2026-01-01T00:00:00Z"})", "gh-check-0", CheckRunState::Pending, {}},
      {R"([1,2])", "gh-check-0", CheckRunState::Pending, {}},
  };
  for (const auto& c : cases) {
    const CheckRun run = github_check_run_from_json(json_of(c.json));
    EXPECT_EQ(run.id, c.id) << c.json;
    EXPECT_EQ(run.state, c.state) << c.json;
    EXPECT_EQ(run.duration_sec, c.duration) << c.json;
  }
  // The second argument is copied into cached_at as given. Without it, as in the bare case below,
  // the field stays unset.
  const CheckRun named = github_check_run_from_json(
      json_of(R"({"name":"build","html_url":"https://ci.test/1"})"), "2026-02-02T00:00:00Z");
  EXPECT_EQ(named.name, "build");
  EXPECT_EQ(named.url, "https://ci.test/1");
  EXPECT_EQ(named.cached_at, "2026-02-02T00:00:00Z");
  // Members of the wrong type are treated as absent: a numeric name becomes the empty string, and
  // a null URL leaves the optional unset.
  const CheckRun bare = github_check_run_from_json(json_of(R"({"name":7,"html_url":null})"));
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.url, std::nullopt);
  EXPECT_EQ(bare.cached_at, std::nullopt);
}

TEST(GitHubChecks, CommitStatusesAndLists) {
  struct Case {
    std::string_view json;
    CheckRunState state;
    std::optional<std::string> url;
  };
  // A commit status has one state member instead of status and conclusion. Both "failure" and
  // "error" map to Failure, and unknown or differently cased text to Pending. An empty target_url
  // is kept as an empty string, which differs from the unset value that null or absence gives.
  const std::vector<Case> cases = {
      {R"({"state":"success","target_url":"https://ci.test"})", CheckRunState::Success, "https://ci.test"},
      {R"({"state":"failure"})", CheckRunState::Failure, {}},
      {R"({"state":"error","target_url":""})", CheckRunState::Failure, ""},
      {R"({"state":"pending","target_url":null})", CheckRunState::Pending, {}},
      {R"({"state":"SUCCESS"})", CheckRunState::Pending, {}},
      {R"({})", CheckRunState::Pending, {}},
  };
  for (const auto& c : cases) {
    const CheckRun run = github_status_from_json(json_of(c.json));
    EXPECT_EQ(run.state, c.state) << c.json;
    EXPECT_EQ(run.url, c.url) << c.json;
    EXPECT_EQ(run.duration_sec, std::nullopt);
  }
  const CheckRun status = github_status_from_json(json_of(R"({"id":9,"context":"ci/lint"})"));
  EXPECT_EQ(status.id, "gh-status-9");
  EXPECT_EQ(status.name, "ci/lint");

  // The collected list keeps the order of the input and doesn't sort by id: the statuses given as
  // 2, 1 below start with 2.
  const auto runs = collect_github_check_runs(json_list(R"([{"id":1},{"id":2},{"id":3}])"));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].id, "gh-check-1");
  EXPECT_EQ(runs[2].id, "gh-check-3");
  for (const auto& run : runs) EXPECT_EQ(run.cached_at, std::nullopt);
  const auto statuses = collect_github_statuses(json_list(R"([{"id":2},{"id":1}])"));
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].id, "gh-status-2");
}

TEST(GitHubRecords, Repositories) {
  struct Case {
    std::string_view json;
    ProviderRepository expected;
  };
  ProviderRepository full;
  full.provider_repository_id = "42";
  full.namespace_ = "octo";
  full.name = "hello";
  full.full_name = "octo/hello";
  full.web_url = "https://github.test/octo/hello";
  full.ssh_url = "git@github.test:octo/hello.git";
  full.https_url = "https://github.test/octo/hello.git";
  full.default_branch = "main";
  full.is_private = true;
  // The three flags stand for pull, push and admin, in that order, as the first case's JSON shows.
  full.permissions = {true, true, false};
  // The id is a numeric id first, then node_id, then the full name: the string "42" is passed over
  // and "a/b/c" is used. The full name is split at its last slash, so "a/b/c" gives namespace
  // "a/b" and name "c", while "solo" has no namespace. Without a permissions object, pull alone is
  // granted; with one, a flag it leaves out is false. A private member that isn't a boolean reads
  // as false.
  const std::vector<Case> cases = {
      {R"({"id":42,"node_id":"R_1","full_name":"octo/hello","html_url":"https://github.test/octo/hello",
          "ssh_url":"git@github.test:octo/hello.git","clone_url":"https://github.test/octo/hello.git",
          "default_branch":"main","private":true,"permissions":{"pull":true,"push":true,"admin":false}})",
       full},
      {R"({"node_id":"R_1","full_name":"solo"})", {"R_1", "", "solo", "solo", "", {}, {}, {}, false, {true, false, false}}},
      {R"({"id":"42","full_name":"a/b/c","permissions":{"pull":false,"admin":true}})",
       {"a/b/c", "a/b", "c", "a/b/c", "", {}, {}, {}, false, {false, false, true}}},
      {R"({"private":"yes","ssh_url":null})", {"", "", "", "", "", {}, {}, {}, false, {true, false, false}}},
      {R"("not an object")", {"", "", "", "", "", {}, {}, {}, false, {true, false, false}}},
  };
  // Whole records are compared, so a field filled by mistake fails the case as much as a wrong
  // one.
  for (const auto& c : cases) EXPECT_EQ(github_repository_from_json(json_of(c.json)), c.expected) << c.json;
}

TEST(GitHubRecords, IssueAndReviewComments) {
  // The body holds a suggestion block on purpose: an issue comment belongs to no line of code, so
  // it is never marked as a suggestion and gets no path.
  const ReviewComment issue = github_issue_comment_from_json(
      json_of(R"({"id":3,"user":{"login":"ann"},"body":"```suggestion\nx\n```","created_at":"t"})"), 8);
  EXPECT_EQ(issue.id, "gh-ic-3");
  EXPECT_EQ(issue.kind, ReviewCommentKind::Comment);
  EXPECT_EQ(issue.pr_number, 8u);
  EXPECT_EQ(issue.author.name, "ann");
  EXPECT_EQ(issue.created_at, "t");
  EXPECT_FALSE(issue.is_suggestion);
  EXPECT_EQ(issue.path, std::nullopt);

  // A null user gives the name "unknown", but an empty login is a string and is kept empty, as the
  // next check but one shows.
  const ReviewComment anonymous = github_issue_comment_from_json(json_of(R"({"user":null})"), 1);
  EXPECT_EQ(anonymous.id, "gh-ic-0");
  EXPECT_EQ(anonymous.author.name, "unknown");
  EXPECT_EQ(github_issue_comment_from_json(json_of(R"({"user":{"login":""}})"), 1).author.name, "");

  struct Case {
    std::string_view json;
    std::optional<uint64_t> line;
    bool suggestion;
  };
  // The line comes from line when that is a number, otherwise from original_line: null beside 42
  // gives 42. With neither usable it stays unset. A suggestion is recognised by its opening fence
  // anywhere in the body, in lower case only.
  const std::vector<Case> cases = {
      {R"({"line":7,"original_line":42})", 7, false},
      {R"({"line":null,"original_line":42})", 42, false},
      {R"({"line":"7","original_line":null})", {}, false},
      {R"({"body":"Try this:\n```suggestion\nint x = 1;\n```\n"})", {}, true},
      {R"({"body":"```Suggestion\nint x = 1;\n```"})", {}, false},
      {R"({"body":""})", {}, false},
  };
  for (const auto& c : cases) {
    const ReviewComment review = github_review_comment_from_json(json_of(c.json), 4);
    EXPECT_EQ(review.line, c.line) << c.json;
    EXPECT_EQ(review.is_suggestion, c.suggestion) << c.json;
    EXPECT_EQ(review.kind, ReviewCommentKind::ReviewComment);
    EXPECT_EQ(review.id, "gh-rc-0");
  }
  EXPECT_EQ(github_review_comment_from_json(json_of(R"({"path":"src/a.c"})"), 4).path, "src/a.c");
}

// Builds a record from a detail and its reviews alone. No checks and no reference text are passed,
// so in the tests that use it the result depends on nothing but the two JSON texts.
PullRequest pr_of(std::string_view detail, std::string_view reviews = "[]") {
  return github_pull_request_from_json("repo-1", json_of(detail), json_list(reviews), {},
                                       std::nullopt);
}

TEST(GitHubAssembly, StateAndMergeability) {
  struct StateCase {
    std::string_view json;
    PullRequestState state;
    bool draft;
  };
  // A merged_at that is present and not null means Merged, whatever its type and whatever state
  // says; the false in the second case counts. Closed comes next and wins over draft, though
  // is_draft still keeps the flag. Draft needs the boolean true, so the string "true" leaves the
  // request Open, and so does "CLOSED" in capitals.
  const std::vector<StateCase> states = {
      {R"({"merged_at":"2026-01-01T00:00:00Z","state":"closed"})", PullRequestState::Merged, false},
      {R"({"merged_at":false,"state":"open"})", PullRequestState::Merged, false},
      {R"({"merged_at":null,"state":"closed","draft":true})", PullRequestState::Closed, true},
      {R"({"state":"open","draft":true})", PullRequestState::Draft, true},
      {R"({"state":"open","draft":"true"})", PullRequestState::Open, false},
      {R"({"state":"CLOSED"})", PullRequestState::Open, false},
  };
  for (const auto& c : states) {
    const PullRequest pr = pr_of(c.json);
    EXPECT_EQ(pr.state, c.state) << c.json;
    EXPECT_EQ(pr.is_draft, c.draft) << c.json;
  }

  using M = PullRequestMergeability;
  struct MergeCase {
    std::string_view json;
    M mergeable;
  };
  // The rules apply in order. "dirty" and "blocked" decide alone, even against mergeable true.
  // Then mergeable false means Conflicting and true means Mergeable, whatever the state text. When
  // it is null or missing, an unknown, absent or non-string state means Checking, and any other
  // state, such as "unstable", means Unknown.
  const std::vector<MergeCase> merges = {
      {R"({"mergeable_state":"dirty","mergeable":true})", M::Conflicting},
      {R"({"mergeable_state":"blocked","mergeable":true})", M::Blocked},
      {R"({"mergeable_state":"unknown","mergeable":false})", M::Conflicting},
      {R"({"mergeable_state":"unknown","mergeable":true})", M::Mergeable},
      {R"({"mergeable_state":"unknown","mergeable":null})", M::Checking},
      {R"({"mergeable":null})", M::Checking},
      {R"({"mergeable_state":3})", M::Checking},
      {R"({"mergeable_state":"clean","mergeable":true})", M::Mergeable},
      {R"({"mergeable_state":"behind","mergeable":false})", M::Conflicting},
      {R"({"mergeable_state":"unstable","mergeable":null})", M::Unknown},
      {R"({"mergeable_state":"clean"})", M::Unknown},
  };
  for (const auto& c : merges) EXPECT_EQ(pr_of(c.json).mergeable, c.mergeable) << c.json;
}

TEST(GitHubAssembly, ReviewDecisionAndReviewers) {
  using D = ReviewDecision;
  // The overall decision and the state of each reviewer are kept apart, since they follow
  // different rules and can disagree for the same reviews.
  struct Case {
    std::string_view reviews;
    D decision;
    std::vector<std::pair<std::string, D>> reviewers;
  };
  // One change request still standing outweighs approvals. A reviewer's own state follows a later
  // comment while the decision doesn't: after CHANGES_REQUESTED and COMMENTED the decision is
  // ChangesRequested but the reviewer shows ReviewRequired. A pending review lists no reviewer,
  // yet with it as the only review the decision is ReviewRequired, not None. Reviews without a
  // user share the name "unknown". The last case expects a single reviewer for "a" and "A", under
  // the first spelling.
  const std::vector<Case> cases = {
      {"[]", D::None, {}},
      // Each reviewer's latest decisive review counts: B's later approval replaces B's change
      // request.
      {R"([{"user":{"login":"A"},"state":"APPROVED"},{"user":{"login":"B"},"state":"CHANGES_REQUESTED"},
           {"user":{"login":"B"},"state":"APPROVED"}])",
       D::Approved, {{"A", D::Approved}, {"B", D::Approved}}},
      {R"([{"user":{"login":"A"},"state":"APPROVED"},{"user":{"login":"B"},"state":"CHANGES_REQUESTED"}])",
       D::ChangesRequested, {{"A", D::Approved}, {"B", D::ChangesRequested}}},
      // A later comment or pending review leaves the decision; a dismissal is none.
      {R"([{"user":{"login":"A"},"state":"CHANGES_REQUESTED"},{"user":{"login":"A"},"state":"COMMENTED"},
           {"user":{"login":"A"},"state":"PENDING"}])",
       D::ChangesRequested, {{"A", D::ReviewRequired}}},
      {R"([{"user":{"login":"A"},"state":"APPROVED"},{"user":{"login":"A"},"state":"DISMISSED"}])",
       D::Approved, {{"A", D::ReviewRequired}}},
      {R"([{"user":{"login":"A"},"state":"DISMISSED"}])", D::ReviewRequired, {{"A", D::ReviewRequired}}},
      {R"([{"user":{"login":"A"},"state":"COMMENTED"},{"user":{"login":"B"},"state":"COMMENTED"}])",
       D::ReviewRequired, {{"A", D::ReviewRequired}, {"B", D::ReviewRequired}}},
      {R"([{"user":{"login":"A"},"state":"PENDING"}])", D::ReviewRequired, {}},
      {R"([{"user":null,"state":"COMMENTED"},{"state":"APPROVED"}])", D::Approved, {{"unknown", D::Approved}}},
      {R"([{"user":{"login":"a"},"state":"APPROVED"},{"user":{"login":"A"},"state":"approved"}])",
       D::Approved, {{"a", D::Approved}}},
  };
  for (const auto& c : cases) {
    const PullRequest pr = pr_of("{}", c.reviews);
    EXPECT_EQ(pr.review_decision, c.decision) << c.reviews;
    // Reduced to name and state so the lists can be compared directly. The comparison includes the
    // order, which is that of each reviewer's first listed review.
    std::vector<std::pair<std::string, D>> reviewers;
    for (const auto& r : pr.reviewers) reviewers.emplace_back(r.person.name, r.state);
    EXPECT_EQ(reviewers, c.reviewers) << c.reviews;
  }
}

TEST(GitHubAssembly, FieldsCountsAndReferences) {
  const std::vector<CheckRun> checks = {CheckRun{"gh-check-1", "build", CheckRunState::Success, {}, {}, {}}};
  // The text searched for references is the last argument, not the body member of the JSON, which
  // is why that member says "ignored". The middle label has no name and must be dropped without
  // shifting the others.
  const PullRequest pr = github_pull_request_from_json(
      "repo-1",
      json_of(R"({"id":900,"number":7,"title":"Add","user":{"login":"ann"},"html_url":"https://gh/7",
                  "base":{"ref":"main"},"head":{"ref":"topic","sha":"abc"},"labels":[{"name":"bug"},{"id":1},{"name":"ui"}],
                  "milestone":{"title":"v1"},"commits":3,"additions":10,"deletions":4,"changed_files":2,
                  "comments":3,"review_comments":4,"created_at":"c","updated_at":"u","body":"ignored"})"),
      {}, checks, std::string("Fixes #4, depends on #5"));
  EXPECT_EQ(pr.id, "gh-pr-900");
  EXPECT_EQ(pr.repository_id, "repo-1");
  EXPECT_EQ(pr.number, 7u);
  EXPECT_EQ(pr.provider, ProviderKind::Github);
  EXPECT_EQ(pr.title, "Add");
  EXPECT_EQ(pr.author.name, "ann");
  EXPECT_EQ(pr.url, "https://gh/7");
  EXPECT_EQ(pr.base_ref, "main");
  EXPECT_EQ(pr.head_ref, "topic");
  EXPECT_EQ(pr.head_oid, "abc");
  EXPECT_EQ(pr.labels, (std::vector<std::string>{"bug", "ui"}));
  EXPECT_EQ(pr.milestone, "v1");
  // A dependency is also a linked issue: "Fixes #4, depends on #5" links both, but only 5 becomes
  // a pull-request number in the list below.
  EXPECT_EQ(pr.linked_issue_keys, (std::vector<std::string>{"#4", "#5"}));
  EXPECT_EQ(pr.depends_on_pr_numbers, std::vector<uint64_t>{5});
  // The checks are passed in ready made and copied unchanged; this conversion doesn't look for any
  // in the JSON.
  EXPECT_EQ(pr.checks, checks);
  EXPECT_EQ(pr.commits_count, 3u);
  EXPECT_EQ(pr.additions, 10u);
  EXPECT_EQ(pr.deletions, 4u);
  EXPECT_EQ(pr.changed_files, 2u);
  // The sum of comments and review_comments, 3 + 4 = 7. In the bare case below the second is
  // missing and counts as 0, which leaves 3.
  EXPECT_EQ(pr.comment_count, 7u);
  EXPECT_EQ(pr.created_at, "c");
  EXPECT_EQ(pr.updated_at, "u");
  // The conversion makes no requests, so it has no failed read to report. Marking a record partial
  // is left to github_enrich_pull_request.
  EXPECT_FALSE(pr.details_partial);
  EXPECT_FALSE(pr.unread_activity);
  EXPECT_EQ(pr.change_set_id, std::nullopt);

  // An id that isn't a number is replaced by the pull request's number, which gives gh-pr-7.
  // Labels that aren't an array are read as none, and a user without a login as "unknown".
  const PullRequest bare = pr_of(R"({"number":7,"id":"x","comments":3,"labels":{"name":"bug"},"user":{}})");
  EXPECT_EQ(bare.id, "gh-pr-7");
  EXPECT_EQ(bare.comment_count, 3u);
  EXPECT_TRUE(bare.labels.empty());
  EXPECT_EQ(bare.milestone, std::nullopt);
  EXPECT_EQ(bare.author.name, "unknown");
  EXPECT_TRUE(bare.linked_issue_keys.empty());
  // 4294967296 is one above the largest 32-bit value. The count is capped at that maximum; a plain
  // narrowing conversion would have turned it into 0.
  EXPECT_EQ(pr_of(R"({"commits":4294967296})").commits_count, UINT32_MAX);
}

TEST(GitHubAssembly, FallbackAndMergedChecks) {
  bool partial = false;
  const json::Value fallback = json_of(R"({"number":1})");
  EXPECT_EQ(json_or_fallback(json_of(R"({"number":2})"), partial, fallback), json_of(R"({"number":2})"));
  EXPECT_FALSE(partial);
  // The fallback takes the place of the failed read and the flag is raised. The error itself isn't
  // passed on, so the flag is all that tells a caller that the value is second best.
  EXPECT_EQ(json_or_fallback(provider_not_found_error("x"), partial, fallback), fallback);
  EXPECT_TRUE(partial);

  // The failed read above left the flag at true, so it has to be cleared before the next check can
  // show that two good reads don't raise it.
  partial = false;
  auto both = merge_github_checks(json_list(R"([{"id":1},{"id":2}])"), json_list(R"([{"id":3}])"), partial);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].id, "gh-check-1");
  EXPECT_EQ(both[1].id, "gh-check-2");
  EXPECT_EQ(both[2].id, "gh-status-3");
  EXPECT_FALSE(partial);
  // Either list is used without the other: the failed check runs add nothing, the status survives,
  // and the raised flag tells this result from a commit that has no check runs.
  auto statuses_only =
      merge_github_checks(provider_unreachable_error("down"), json_list(R"([{"id":3}])"), partial);
  ASSERT_EQ(statuses_only.size(), 1u);
  EXPECT_EQ(statuses_only[0].id, "gh-status-3");
  EXPECT_TRUE(partial);
}

}  // namespace
}  // namespace vnt::provider_adapters
