// GitLab's JSON into the shared records: people, projects and their access levels, pipelines,
// merge requests and notes; and the readers both providers share.
#include <gtest/gtest.h>

#include "json_text.h"
#include "vantorel/provider-adapters/records_json.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::provider_adapters {
namespace {

using testing::json_list;
using testing::json_of;

TEST(GitLabRecords, PeopleAndProjects) {
  // The username wins over the name, a null username counts as absent, and "unknown" is the last
  // resort. A JSON null in place of the person behaves like an object without fields.
  EXPECT_EQ(gitlab_person_from_json(json_of(R"({"username":"ann","name":"Ann"})")).name, "ann");
  EXPECT_EQ(gitlab_person_from_json(json_of(R"({"username":null,"name":"Ann"})")).name, "Ann");
  EXPECT_EQ(gitlab_person_from_json(json_of(R"({})")).name, "unknown");
  EXPECT_EQ(gitlab_person_from_json(json_of("null")), (Person{"unknown", "", std::nullopt}));

  // The path is split at its last slash: a/b/c gives namespace a/b and name c. With no permissions
  // in the JSON, the result is read access only.
  const ProviderRepository full = gitlab_repository_from_json(json_of(
      R"({"id":9,"path_with_namespace":"a/b/c","web_url":"https://gl/a/b/c","ssh_url_to_repo":"git@gl:a/b/c.git",
          "http_url_to_repo":"https://gl/a/b/c.git","default_branch":"main","visibility":"private"})"));
  EXPECT_EQ(full, (ProviderRepository{"9", "a/b", "c", "a/b/c", "https://gl/a/b/c", "git@gl:a/b/c.git",
                                      "https://gl/a/b/c.git", "main", true, {true, false, false}}));
  // Without an id, the path stands in for it. A path without a slash has an empty namespace.
  // Visibility is compared exactly, so "Private" with a capital does not mark the project private.
  const ProviderRepository bare = gitlab_repository_from_json(json_of(R"({"path_with_namespace":"solo","visibility":"Private"})"));
  EXPECT_EQ(bare.provider_repository_id, "solo");
  EXPECT_EQ(bare.namespace_, "");
  EXPECT_EQ(bare.name, "solo");
  EXPECT_FALSE(bare.is_private);
  EXPECT_EQ(bare.ssh_url, std::nullopt);

  struct Case {
    std::string_view permissions;
    ProviderRepositoryPermissions expected;
  };
  // Level 10 gives nothing, 20 gives read, 30 and 40 add write, and 50 adds admin. The project
  // level wins over the group level even when it is lower, so 10 with a group level of 50 gives no
  // access. A null or string level is passed over and the group level is used: "50" with group 20
  // ends as read only. With no level at all, read is still granted.
  const std::vector<Case> cases = {
      {R"({"project_access":{"access_level":30}})", {true, true, false}},
      {R"({"project_access":null,"group_access":{"access_level":50}})", {true, true, true}},
      {R"({"project_access":{"access_level":10},"group_access":{"access_level":50}})", {false, false, false}},
      {R"({"project_access":{"access_level":"50"},"group_access":{"access_level":20}})", {true, false, false}},
      {R"({"project_access":{"access_level":40}})", {true, true, false}},
      {R"({})", {true, false, false}},
      {R"(null)", {true, false, false}},
  };
  for (const auto& c : cases) {
    const std::string project = std::string(R"({"permissions":)") + std::string(c.permissions) + "}";
    EXPECT_EQ(gitlab_repository_from_json(json_of(project)).permissions, c.expected) << project;
  }
}

TEST(GitLabRecords, Pipelines) {
  struct Case {
    std::string_view json;
    CheckRunState state;
    std::optional<uint64_t> duration;
  };
  // Statuses match exactly, including case and the one-l spelling "canceled"; any status not
  // recognised, or none, becomes Pending. A duration is kept only when it is a whole number, so
  // 12.5 is dropped rather than rounded.
  const std::vector<Case> cases = {
      {R"({"status":"success","duration":12})", CheckRunState::Success, 12},
      {R"({"status":"failed","duration":12.5})", CheckRunState::Failure, {}},
      {R"({"status":"canceled","duration":null})", CheckRunState::Cancelled, {}},
      {R"({"status":"cancelled"})", CheckRunState::Pending, {}},
      {R"({"status":"skipped"})", CheckRunState::Skipped, {}},
      {R"({"status":"running"})", CheckRunState::Pending, {}},
      {R"({"status":"Success"})", CheckRunState::Pending, {}},
      {R"({})", CheckRunState::Pending, {}},
  };
  for (const auto& c : cases) {
    const CheckRun run = gitlab_pipeline_from_json(json_of(c.json));
    EXPECT_EQ(run.state, c.state) << c.json;
    EXPECT_EQ(run.duration_sec, c.duration) << c.json;
  }
  // The record id is built from the pipeline's id and the visible name from its iid, so 77 and 5
  // end up in different fields. When either is absent, 0 takes its place.
  const CheckRun named = gitlab_pipeline_from_json(json_of(R"({"id":77,"iid":5,"web_url":"https://gl/p/77"})"));
  EXPECT_EQ(named, (CheckRun{"gl-pipe-77", "pipeline #5", CheckRunState::Pending, {}, "https://gl/p/77", {}}));
  EXPECT_EQ(gitlab_pipeline_from_json(json_of("{}")).id, "gl-pipe-0");
  EXPECT_EQ(gitlab_pipeline_from_json(json_of("{}")).name, "pipeline #0");
}

// Shorthand for a merge request in repo-1 with no checks passed in; the description is a separate
// argument, not read from the JSON.
PullRequest mr_of(std::string_view json, std::optional<std::string> description = std::nullopt) {
  return gitlab_pull_request_from_json("repo-1", json_of(json), {}, description);
}

TEST(GitLabRecords, MergeRequestStateDraftAndMergeability) {
  struct Case {
    std::string_view json;
    PullRequestState state;
    bool draft;
  };
  // A draft is recognised by the exact title prefix "Draft: " or "WIP: ", with its case and the
  // space after the colon; the draft field in the last row changes nothing. Merged wins over Draft
  // as the state, while is_draft stays true. An absent state or "locked" counts as Open.
  const std::vector<Case> cases = {
      {R"({"title":"Draft: x","state":"opened"})", PullRequestState::Draft, true},
      {R"({"title":"WIP: x"})", PullRequestState::Draft, true},
      {R"({"title":"draft: x"})", PullRequestState::Open, false},
      {R"({"title":"[Draft] x"})", PullRequestState::Open, false},
      {R"({"title":"Draft:x"})", PullRequestState::Open, false},
      {R"({"title":"WIP:x"})", PullRequestState::Open, false},
      {R"({"title":"Draft: x","state":"merged"})", PullRequestState::Merged, true},
      {R"({"title":"x","state":"closed"})", PullRequestState::Closed, false},
      {R"({"title":"x","state":"locked","draft":true})", PullRequestState::Open, false},
  };
  for (const auto& c : cases) {
    const PullRequest pr = mr_of(c.json);
    EXPECT_EQ(pr.state, c.state) << c.json;
    EXPECT_EQ(pr.is_draft, c.draft) << c.json;
  }
  using M = PullRequestMergeability;
  // Three statuses have a meaning of their own, and the match is on the whole word:
  // "cannot_be_merged_recheck" is Unknown, not Conflicting.
  const std::vector<std::pair<std::string_view, M>> merges = {
      {R"({"merge_status":"can_be_merged"})", M::Mergeable},
      {R"({"merge_status":"cannot_be_merged"})", M::Conflicting},
      {R"({"merge_status":"checking"})", M::Checking},
      {R"({"merge_status":"cannot_be_merged_recheck"})", M::Unknown},
      {R"({"merge_status":"unchecked"})", M::Unknown},
      {R"({})", M::Unknown},
  };
  for (const auto& [json, expected] : merges) EXPECT_EQ(mr_of(json).mergeable, expected) << json;
}

TEST(GitLabRecords, MergeRequestCountsChecksAndFields) {
  // The count is read from a string, not from a JSON number. The whole string must be a count:
  // "+5" gives 5, while "1000+" and "-1" give 0, the same as an absent field.
  const std::vector<std::pair<std::string_view, uint32_t>> changes = {
      {R"({"changes_count":"17"})", 17}, {R"({"changes_count":"+5"})", 5},
      {R"({"changes_count":"1000+"})", 0}, {R"({"changes_count":17})", 0},
      {R"({"changes_count":"-1"})", 0},  {R"({})", 0},
  };
  for (const auto& [json, expected] : changes) EXPECT_EQ(mr_of(json).changed_files, expected) << json;

  // The number of user notes also drives the review decision: 3 notes give ReviewRequired, and 0
  // gives None.
  const PullRequest noted = mr_of(R"({"user_notes_count":3})");
  EXPECT_EQ(noted.review_decision, ReviewDecision::ReviewRequired);
  EXPECT_EQ(noted.comment_count, 3u);
  EXPECT_EQ(mr_of(R"({"user_notes_count":0})").review_decision, ReviewDecision::None);
  EXPECT_EQ(mr_of(R"({})").comment_count, 0u);
  // The id is preferred, and the iid is used only when there is no id.
  EXPECT_EQ(mr_of(R"({"iid":5})").id, "gl-mr-5");
  EXPECT_EQ(mr_of(R"({"iid":5,"id":900})").id, "gl-mr-900");

  // The checks passed in come first and the head pipeline is added after them. Both entries here
  // carry id 8 and both stay, so the list is not reduced by id.
  const std::vector<CheckRun> passed = {gitlab_pipeline_from_json(json_of(R"({"id":8,"iid":2,"status":"success"})"))};
  const PullRequest with_head = gitlab_pull_request_from_json(
      "repo-1", json_of(R"({"head_pipeline":{"id":8,"status":"success","duration":30,"web_url":"https://gl/p/8"}})"),
      passed, std::nullopt);
  ASSERT_EQ(with_head.checks.size(), 2u);
  EXPECT_EQ(with_head.checks[0].name, "pipeline #2");
  EXPECT_EQ(with_head.checks[1], (CheckRun{"gl-pipe-8", "pipeline", CheckRunState::Success, 30, "https://gl/p/8", {}}));
  // A head pipeline adds a check only when it has a non-empty status. This differs from a pipeline
  // read by itself, where a missing status gives Pending.
  EXPECT_EQ(mr_of(R"({"head_pipeline":{"id":8,"status":""}})").checks.size(), 0u);
  EXPECT_EQ(mr_of(R"({"head_pipeline":{"id":8}})").checks.size(), 0u);

  const PullRequest full = mr_of(
      R"({"iid":4,"title":"Fix PROJ-1","author":{"username":"ann"},"web_url":"https://gl/mr/4",
          "target_branch":"main","source_branch":"topic","sha":"abc","reviewers":[{"username":"bo"},{"name":"Cy"}],
          "labels":["bug",3,"ui"],"milestone":{"title":"v2"},"commits_count":6,"created_at":"c","updated_at":"u"})",
      "Closes #9. Depends on !3, depends on #4");
  EXPECT_EQ(full.provider, ProviderKind::Gitlab);
  EXPECT_EQ(full.repository_id, "repo-1");
  EXPECT_EQ(full.author.name, "ann");
  EXPECT_EQ(full.url, "https://gl/mr/4");
  EXPECT_EQ(full.base_ref, "main");
  EXPECT_EQ(full.head_ref, "topic");
  EXPECT_EQ(full.head_oid, "abc");
  ASSERT_EQ(full.reviewers.size(), 2u);
  // Every reviewer listed here starts as ReviewRequired, and the names follow the same
  // username-then-name rule as other people.
  EXPECT_EQ(full.reviewers[0], (PrReviewer{Person{"bo", "", {}}, ReviewDecision::ReviewRequired}));
  EXPECT_EQ(full.reviewers[1].person.name, "Cy");
  // The number 3 among the labels is skipped without disturbing its neighbours.
  EXPECT_EQ(full.labels, (std::vector<std::string>{"bug", "ui"}));
  EXPECT_EQ(full.milestone, "v2");
  EXPECT_EQ(full.commits_count, 6u);
  EXPECT_EQ(full.additions, 0u);
  // Only the description is scanned, not the title.
  EXPECT_EQ(full.linked_issue_keys, (std::vector<std::string>{"#9", "#4"}));
  // The dependency is read from "depends on #4", which also adds "#4" to the issue keys above.
  // "Depends on !3" adds to neither list.
  EXPECT_EQ(full.depends_on_pr_numbers, std::vector<uint64_t>{4});
  EXPECT_EQ(full.created_at, "c");
  EXPECT_FALSE(full.details_partial);
  // A single object or a string where a list is expected is read as an empty list.
  EXPECT_EQ(mr_of(R"({"reviewers":{"username":"bo"},"labels":"bug"})").reviewers.size(), 0u);
  EXPECT_EQ(mr_of("{}").author.name, "unknown");
}

TEST(GitLabRecords, Notes) {
  // The merge request number comes from the second argument, since the note's JSON does not carry
  // it. Path and line are taken from position, and the suggestion block in the body sets
  // is_suggestion.
  const ReviewComment placed = gitlab_note_from_json(
      json_of(R"({"id":12,"author":{"username":"ann"},"body":"```suggestion\nx\n```","created_at":"c",
                  "position":{"new_path":"a.c","new_line":8},"resolved":false})"),
      4);
  EXPECT_EQ(placed.id, "gl-note-12");
  EXPECT_EQ(placed.kind, ReviewCommentKind::Comment);
  EXPECT_EQ(placed.author.name, "ann");
  EXPECT_EQ(placed.pr_number, 4u);
  EXPECT_EQ(placed.path, "a.c");
  EXPECT_EQ(placed.line, 8u);
  EXPECT_EQ(placed.is_resolved, false);
  EXPECT_TRUE(placed.is_suggestion);
  EXPECT_EQ(placed.review_state, std::nullopt);
  const ReviewComment plain = gitlab_note_from_json(json_of(R"({"body":"ok"})"), 4);
  EXPECT_EQ(plain.id, "gl-note-0");
  EXPECT_EQ(plain.path, std::nullopt);
  EXPECT_EQ(plain.line, std::nullopt);
  // An absent resolved flag stays empty rather than false, which keeps a note that cannot tell
  // apart from one marked unresolved, as in the first note.
  EXPECT_EQ(plain.is_resolved, std::nullopt);
  EXPECT_FALSE(plain.is_suggestion);
  EXPECT_EQ(plain.author.name, "unknown");
}

TEST(SharedReaders, CollectorsEncodingAndParsing) {
  // One list feeds all three collectors, each reading its own field. Elements that are not
  // objects, and values that are not strings, are skipped, but an empty string is kept, as the
  // names show.
  const auto elements = json_list(R"([{"full_path":"a"},3,{"full_path":4},{"full_path":"b","login":"x","name":""}])");
  EXPECT_EQ(collect_full_paths(elements), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(collect_logins(elements), std::vector<std::string>{"x"});
  EXPECT_EQ(collect_names(elements), std::vector<std::string>{""});

  // Letters, digits and - . _ ~ pass unchanged; every other byte shown becomes % and two uppercase
  // hex digits. A space is %20, not +, and a two-byte UTF-8 character gives two escapes. Because /
  // and ? are escaped too, "../../user?x=1" remains a single path segment and cannot change the
  // path or add a query.
  const std::vector<std::pair<std::string_view, std::string_view>> encodings = {
      {"a~b.c_d-e", "a~b.c_d-e"}, {"my org", "my%20org"},     {"a+b", "a%2Bb"},
      {"group/sub group", "group%2Fsub%20group"},              {"\xc3\xa9", "%C3%A9"},
      {"", ""}, {"../../user?x=1", "..%2F..%2Fuser%3Fx%3D1"}, {"0123abcDEF", "0123abcDEF"},
      {"a&b=c#d%", "a%26b%3Dc%23d%25"},
  };
  for (const auto& [text, encoded] : encodings) EXPECT_EQ(percent_encode_path_segment(text), encoded);

  // The whole body must be one JSON value: an empty body, a web page, form text, text after a
  // complete object and a cut-off array are all refused with the same code. Whitespace around the
  // value is accepted, as checked after the loop.
  for (std::string_view body : {"", "<html></html>", "a=b&c=d", "{\"a\":1} x", "[1,"}) {
    auto parsed = parse_provider_json(body);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().code, "VNT-PROVIDER-0001");
    EXPECT_NE(parsed.error().what_happened.find("invalid JSON from provider: "), std::string::npos)
        << parsed.error().what_happened;
  }
  EXPECT_EQ(parse_provider_json(" \n{\"a\":1}\t").value(), json_of(R"({"a":1})"));

  // A field of the wrong type is reported as missing, so the number 7 fails. An empty string does
  // count as present.
  auto login = required_json_string(json_of(R"({"login":7})"), "login");
  ASSERT_FALSE(login);
  EXPECT_NE(login.error().what_happened.find("missing field \"login\" in provider response"),
            std::string::npos);
  EXPECT_EQ(required_json_string(json_of(R"({"login":""})"), "login").value(), "");
}

TEST(SharedRecords, JsonFormsLeaveOutNoneAndReadBack) {
  const ReviewComment note = gitlab_note_from_json(
      json_of(R"({"id":3,"author":{"username":"ann"},"body":"b","created_at":"c","position":{"new_path":"a.c"}})"), 4);
  const std::string text = json::to_json(note);
  // The exact text pins field names and order. Empty optionals such as line, resolved and review
  // state are left out instead of written as null, while a plain string such as email is written
  // even when empty.
  EXPECT_EQ(text,
            R"({"id":"gl-note-3","prNumber":4,"author":{"name":"ann","email":""},"body":"b","createdAt":"c",)"
            R"("path":"a.c","isSuggestion":false,"kind":"comment"})");
  // Reading the text back must restore the left-out fields as empty, or the records would not
  // compare equal.
  EXPECT_EQ(json::from_json<ReviewComment>(text).value(), note);

  const ProviderRepository repo = gitlab_repository_from_json(json_of(R"({"id":9,"path_with_namespace":"g/p"})"));
  const std::string repo_text = json::to_json(repo);
  // webUrl is a plain string and appears empty, whereas the absent clone URLs and default branch
  // are left out altogether.
  EXPECT_EQ(repo_text,
            R"({"providerRepositoryId":"9","namespace":"g","name":"p","fullName":"g/p","webUrl":"",)"
            R"("isPrivate":false,"permissions":{"read":true,"write":false,"admin":false}})");
  EXPECT_EQ(json::from_json<ProviderRepository>(repo_text).value(), repo);
}

}  // namespace
}  // namespace vnt::provider_adapters
