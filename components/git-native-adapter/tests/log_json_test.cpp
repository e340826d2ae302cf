/*
 * Compares the JSON text of the commit, reflog, ref, comparison and changed-file records with
 * literal strings, so a renamed, reordered, added or dropped key fails a test. Commit details and
 * changed files are also parsed back and compared with the value they came from. The commit test
 * shares one sample record; the others build their own, and nothing here runs Git.
 */
#include <gmock/gmock.h>

#include "vantorel/git-native-adapter/log_json.h"

namespace vnt::git {
namespace {

// Mixes set and unset optional members so one record shows both outcomes: the author has no colour
// and its avatarColor key is absent, while the committer's is written. Lane, children, notes and
// diffstat_omitted keep their defaults, which the expected text relies on, for example "lane":0.
CommitDetail sample_detail() {
  CommitDetail d;
  d.oid = "1111111111111111111111111111111111111111";
  d.short_oid = "1111111";
  d.subject = "Subject";
  d.author = {"A", "a@example.com", std::nullopt};
  d.committer = {"C", "c@example.com", "#123456"};
  d.authored_at = "2023-11-14T22:14:20+00:00";
  d.committed_at = "2023-11-14T22:14:20+00:00";
  d.parents = {"2222222222222222222222222222222222222222"};
  d.refs = {decoration_ref("main", RefType::LocalBranch, d.oid)};
  d.signature = SignatureState::SignedValid;
  // The fourth value is the end row: 0, 0, 0, 1 is written as fromLane 0, toLane 0, fromRow 0,
  // toRow 1.
  d.lane_edges = {{0, 0, 0, 1, LaneEdgeKind::Parent}};
  // The new path comes first and the old one second, so b.txt is written as oldPath. The two empty
  // optionals leave no key behind.
  d.changed_files = {{"a.txt", "b.txt", 1, 2, std::nullopt, std::nullopt}};
  return d;
}

TEST(LogJson, CommitDetailIsTheSummaryFollowedByItsOwnKeys) {
  CommitDetail d = sample_detail();
  // Left without its closing brace so that the detail's own keys can be appended to the same
  // prefix.
  const std::string summary_keys =
      "{\"oid\":\"1111111111111111111111111111111111111111\",\"shortOid\":\"1111111\","
      "\"subject\":\"Subject\",\"author\":{\"name\":\"A\",\"email\":\"a@example.com\"},"
      "\"committer\":{\"name\":\"C\",\"email\":\"c@example.com\",\"avatarColor\":\"#123456\"},"
      "\"authoredAt\":\"2023-11-14T22:14:20+00:00\",\"committedAt\":\"2023-11-14T22:14:20+00:00\","
      "\"parents\":[\"2222222222222222222222222222222222222222\"],"
      "\"refs\":[{\"name\":\"refs/heads/main\",\"shortName\":\"main\",\"type\":\"local-branch\","
      "\"oid\":\"1111111111111111111111111111111111111111\"}],\"signature\":\"signed-valid\","
      "\"lane\":0,\"laneEdges\":[{\"fromLane\":0,\"toLane\":0,\"fromRow\":0,\"toRow\":1,"
      "\"kind\":\"parent\"}]";
  const std::string files =
      ",\"changedFiles\":[{\"path\":\"a.txt\",\"oldPath\":\"b.txt\",\"additions\":1,"
      "\"deletions\":2}]";
  // The cast selects the summary's form of the same object, which must stop before changedFiles.
  EXPECT_EQ(json::to_json(static_cast<const CommitSummary&>(d)), summary_keys + "}");
  EXPECT_EQ(json::to_json(d), summary_keys + files + ",\"children\":[]}");

  d.diffstat_omitted = true;
  d.notes = "note";
  const std::string omitted = json::to_json(d);
  // The diffstatOmitted key appears only now that it is true, and it sits before children rather
  // than at the end.
  EXPECT_EQ(omitted, summary_keys + files +
                         ",\"diffstatOmitted\":true,\"children\":[],\"notes\":\"note\"}");
  auto back = json::from_json<CommitDetail>(omitted);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, d);
}

TEST(LogJson, ReflogAndTrackingRecords) {
  ReflogEntry entry{"1111111111111111111111111111111111111111", "HEAD@{2023-11-14T22:14:20+00:00}",
                    "commit", "msg", "2023-11-14T22:14:20+00:00"};
  EXPECT_EQ(json::to_json(entry),
            "{\"oid\":\"1111111111111111111111111111111111111111\","
            "\"selector\":\"HEAD@{2023-11-14T22:14:20+00:00}\",\"action\":\"commit\","
            "\"message\":\"msg\",\"occurredAt\":\"2023-11-14T22:14:20+00:00\"}");
  // The short name "main" with the local branch type yields the full name refs/heads/main.
  GitRef ref = decoration_ref("main", RefType::LocalBranch, "abc");
  ref.upstream = "origin/main";
  ref.ahead_behind = AheadBehind{2, 3, true};
  EXPECT_EQ(json::to_json(ref),
            "{\"name\":\"refs/heads/main\",\"shortName\":\"main\",\"type\":\"local-branch\","
            "\"oid\":\"abc\",\"upstream\":\"origin/main\","
            "\"aheadBehind\":{\"ahead\":2,\"behind\":3,\"diverged\":true}}");
}

}  // namespace
}  // namespace vnt::git

namespace vnt::git {
namespace {

// "commits" comes before "commitCount"; no merge base leaves its key out.
TEST(LogJson, CompareSummaryKeysAndTruncation) {
  CompareSummary compare;
  compare.base_ref = "main";
  compare.head_ref = "topic";
  compare.base_oid = "b";
  compare.head_oid = "h";
  // The count is independent of the list: commits stays empty and is still written as [] beside
  // 501.
  compare.commit_count = 501;
  compare.commits_truncated = true;
  compare.changed_files = {{"a.txt", std::nullopt, 3, 1, std::nullopt, std::nullopt}};
  compare.additions = 3;
  compare.deletions = 1;
  EXPECT_EQ(json::to_json(compare),
            R"({"baseRef":"main","headRef":"topic","baseOid":"b","headOid":"h","commits":[],)"
            R"("commitCount":501,"commitsTruncated":true,)"
            R"("changedFiles":[{"path":"a.txt","additions":3,"deletions":1}],)"
            R"("additions":3,"deletions":1})");

  compare.merge_base_oid = "m";
  compare.commits_truncated = false;
  const std::string with_base = json::to_json(compare);
  // Once set, the merge base goes between headOid and commits. Unlike diffstatOmitted,
  // commitsTruncated is written even when false.
  EXPECT_NE(with_base.find(R"("headOid":"h","mergeBaseOid":"m","commits":[])"), std::string::npos)
      << with_base;
  EXPECT_NE(with_base.find(R"("commitsTruncated":false)"), std::string::npos) << with_base;
}

// The change kind Git reported is written last and only when known, so that an answer
// written before it existed still reads.
TEST(LogJson, ChangedFileCarriesTheChangeKindAsAnOptionalLastMember) {
  ChangedFile file{"b.txt", std::nullopt, 0, 1, std::nullopt, std::nullopt, "modified"};
  EXPECT_EQ(json::to_json(file),
            R"({"path":"b.txt","additions":0,"deletions":1,"changeKind":"modified"})");
  auto older = json::from_json<ChangedFile>(R"({"path":"b.txt","additions":0,"deletions":1})");
  ASSERT_TRUE(older);
  EXPECT_FALSE(older->change_kind);
  auto again = json::from_json<ChangedFile>(json::to_json(file));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, file);
}

}  // namespace
}  // namespace vnt::git
