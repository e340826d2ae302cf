// Comparing two refs in real repositories.
#include <gmock/gmock.h>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/log_json.h"

namespace vnt::git {
namespace {

using testing::append_commits;
using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;

// A ref compared with itself is a success with empty lists and zero totals, and the tip is its own
// merge base.
TEST(CompareRefs, BranchWithItself) {
  GitRepo repo;
  const std::string tip = repo.commit("one", "a.txt", "a\n");
  auto summary = ops::compare_refs(context_for(repo), "main", "main");
  ASSERT_OK(summary);
  EXPECT_EQ(summary->base_ref, "main");
  EXPECT_EQ(summary->head_ref, "main");
  EXPECT_EQ(summary->base_oid, tip);
  EXPECT_EQ(summary->head_oid, tip);
  EXPECT_EQ(summary->merge_base_oid, tip);
  EXPECT_EQ(summary->commit_count, 0u);
  EXPECT_TRUE(summary->commits.empty());
  EXPECT_FALSE(summary->commits_truncated);
  EXPECT_TRUE(summary->changed_files.empty());
  EXPECT_EQ(summary->additions, 0u);
  EXPECT_EQ(summary->deletions, 0u);
}

// The two branches part at `base`: topic gets one commit with an edit, a rename and a binary file,
// and main then gets a commit of its own. The result must describe topic's side alone.
TEST(CompareRefs, FilesSinceTheMergeBaseWithTotals) {
  GitRepo repo;
  repo.write("old.txt", "1\n2\n3\n4\n5\n");
  repo.write("edit.txt", "a\nb\n");
  repo.git({"add", "-A"});
  const std::string base = repo.commit_staged("base");
  repo.git({"checkout", "-q", "-b", "topic"});
  // The content stays the same, so Git pairs the two names as a rename: one entry for new.txt that
  // carries the old path and counts no lines.
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("edit.txt", "a\nc\nd\n");
  // The length is given because the data starts with a NUL, where a plain C string would end at
  // once. That NUL also makes Git treat the file as binary.
  repo.write("image.bin", std::string("\0\1\2", 3));
  repo.git({"add", "-A"});
  const std::string topic = repo.commit_staged("topic work");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main moves on", "main-only.txt", "m\n");

  auto summary = ops::compare_refs(context_for(repo), "main", "topic");
  ASSERT_OK(summary);
  EXPECT_EQ(summary->merge_base_oid, base);
  EXPECT_EQ(summary->head_oid, topic);
  EXPECT_EQ(summary->commit_count, 1u);
  ASSERT_EQ(summary->commits.size(), 1u);
  EXPECT_EQ(summary->commits[0].oid, topic);
  EXPECT_EQ(summary->commits[0].refs.at(0).name, "refs/heads/topic");
  // main-only.txt is main's own change: a three-dot diff leaves it out.
  const std::vector<ChangedFile> expected = {
      {"edit.txt", std::nullopt, 2, 1, std::nullopt, std::nullopt},
      {"image.bin", std::nullopt, 0, 0, true, std::nullopt},
      {"new.txt", "old.txt", 0, 0, std::nullopt, std::nullopt},
  };
  // In edit.txt the line b goes and the lines c and d come, which gives 2 additions and 1
  // deletion. The binary file and the rename add 0, so the totals below are 2 and 1 as well.
  EXPECT_EQ(summary->changed_files, expected);
  EXPECT_EQ(summary->additions, 2u);
  EXPECT_EQ(summary->deletions, 1u);

  const std::string json = json::to_json(*summary);
  EXPECT_THAT(json, ::testing::StartsWith("{\"baseRef\":\"main\",\"headRef\":\"topic\",\"baseOid\":"));
  // The object closes right after isBinary, so a value that is not set, such as the old path, gets
  // no key at all.
  EXPECT_THAT(json, ::testing::HasSubstr(
                        "{\"path\":\"image.bin\",\"additions\":0,\"deletions\":0,\"isBinary\":true}"));
}

TEST(CompareRefs, UnrelatedHistoriesHaveNoMergeBase) {
  GitRepo repo;
  const std::string main_tip = repo.commit("main root", "shared.txt", "main\n");
  repo.git({"checkout", "-q", "--orphan", "other"});
  // An orphan checkout keeps main's files in the index and the working tree. They are removed so
  // that the new root holds only what is written next.
  repo.git({"rm", "-q", "-rf", "."});
  repo.write("shared.txt", "other\nside\n");
  repo.write("own.txt", "x\n");
  repo.git({"add", "-A"});
  const std::string other_tip = repo.commit_staged("other root");

  auto summary = ops::compare_refs(context_for(repo), "main", "other");
  ASSERT_OK(summary);
  // Having no common ancestor is a valid answer, shown by an empty merge base and not by an error.
  EXPECT_FALSE(summary->merge_base_oid);
  EXPECT_EQ(summary->base_oid, main_tip);
  EXPECT_EQ(summary->commit_count, 1u);
  ASSERT_EQ(summary->commits.size(), 1u);
  EXPECT_EQ(summary->commits[0].oid, other_tip);
  // Without a common ancestor all of head's files are its own.
  const std::vector<ChangedFile> expected = {
      {"own.txt", std::nullopt, 1, 0, std::nullopt, std::nullopt},
      {"shared.txt", std::nullopt, 2, 0, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(summary->changed_files, expected);
  // shared.txt counts 2 added lines and no deleted one, as it is measured against nothing and not
  // against main's version. With the single line of own.txt that makes 3.
  EXPECT_EQ(summary->additions, 3u);
  EXPECT_THAT(json::to_json(*summary), ::testing::Not(::testing::HasSubstr("mergeBaseOid")));
}

TEST(CompareRefs, CommitListStopsAtFiveHundred) {
  GitRepo repo;
  const std::string tip = append_commits(repo, "main", 502);
  // With 502 commits, tip~501 is the first and tip~500 the second. Comparing from them leaves 501
  // and 500 commits, one past the limit and exactly on it.
  const std::string root = trimmed(repo.git({"rev-parse", tip + "~501"}));
  const std::string second = trimmed(repo.git({"rev-parse", tip + "~500"}));

  auto over = ops::compare_refs(context_for(repo), root, "main");
  ASSERT_OK(over);
  // The count stays exact when the list is cut: 501 commits are counted and the newest 500 listed,
  // so it is the root's direct child that drops out.
  EXPECT_EQ(over->commit_count, 501u);
  EXPECT_EQ(over->commits.size(), 500u);
  EXPECT_TRUE(over->commits_truncated);
  EXPECT_EQ(over->commits.front().oid, tip);
  // The commits all rewrite n.txt, so the net difference is one file.
  EXPECT_EQ(over->changed_files.size(), 1u);

  auto exact = ops::compare_refs(context_for(repo), second, "main");
  ASSERT_OK(exact);
  EXPECT_EQ(exact->commit_count, 500u);
  EXPECT_EQ(exact->commits.size(), 500u);
  EXPECT_FALSE(exact->commits_truncated);
  // The oldest listed commit's parent is outside the list.
  EXPECT_EQ(exact->commits.back().lane_edges.at(0).to_row, 500u);
}

// A history Git cannot walk (an ancestor's object is gone) is the comparison's failure, never
// "no merge base".
TEST(CompareRefs, AMergeBaseGitCannotCalculateIsAFailure) {
  GitRepo repo;
  const std::string root = repo.commit("root", "a.txt", "a\n");
  const std::string middle = repo.commit("middle", "a.txt", "b\n");
  repo.commit("tip", "a.txt", "c\n");
  repo.git({"checkout", "-q", "-b", "side", root});
  repo.commit("side", "s.txt", "s\n");
  // A loose object lies in a folder named by the first two digits of its id, in a file named by
  // the rest. Both refs still resolve to existing commits, so the failure comes only when Git
  // walks from main's tip towards the root.
  std::filesystem::remove(repo / ".git" / "objects" / middle.substr(0, 2) / middle.substr(2));
  auto summary = ops::compare_refs(context_for(repo), "side", "main");
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(summary.error().what_happened, "Git could not calculate a merge base for these refs.");
}

TEST(CompareRefs, RefusedRefsRunNothingFurther) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  // An empty ref gets its own message, while a name that does not resolve is quoted back to the
  // caller. In the second call the base is valid, so the head is shown to be checked too.
  auto empty = ops::compare_refs(context_for(repo), "", "main");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what_happened, "A comparison ref must be a non-empty Git reference.");
  auto unknown = ops::compare_refs(context_for(repo), "main", "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().what_happened,
            "Git could not resolve comparison ref \"nope\" to a commit.");
}

}  // namespace
}  // namespace vnt::git
