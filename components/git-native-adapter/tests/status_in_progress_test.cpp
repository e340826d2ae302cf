/*
 * Reads the state of real repositories and checks which operation is reported as in progress. Each
 * test drives a repository into a known state with commits, a conflicted merge or a stopped
 * rebase, then compares the adapter's answer with a fixed kind or with Git's own listing. Where it
 * matters which Git commands ran, the reads go through `RecordingGit` and its log is examined
 * afterwards.
 */
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::context_for;
using status_testing::RecordingGit;
using status_testing::make_merge_conflict;
using vnt::testing::GitRepo;

TEST(StatusInProgress, ReadsMarkersThenUnmergedEntries) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  auto clean = ops::read_worktree_status(context_for(repo));
  // Two layers are checked: the read itself succeeded, and its value is an empty optional, which
  // means no operation and not a failed read.
  ASSERT_OK(clean);
  EXPECT_EQ(*clean, std::nullopt);

  GitRepo merging;
  make_merge_conflict(merging);
  auto merge = ops::read_worktree_status(context_for(merging));
  ASSERT_OK(merge);
  EXPECT_EQ(*merge, InProgressKind::Merge);

  // Unmerged entries left behind without any marker, as after a conflicted `git stash pop`.
  std::filesystem::remove(merging / ".git/MERGE_HEAD");
  // The index still holds the stages of f.txt, so the same repository that gave Merge a moment ago
  // now gives Apply. A marker therefore wins over unmerged entries when both are present.
  auto apply = ops::read_worktree_status(context_for(merging));
  ASSERT_OK(apply);
  EXPECT_EQ(*apply, InProgressKind::Apply);
}

// The unmerged entries come from the index file itself where it is read whole, as Git would
// list them; an index this reader leaves to Git (split, of another version) is Git's to
// read, and one Git refuses is Git's failure, never "nothing in progress".
TEST(StatusInProgress, UnmergedEntriesAreReadFromAWholeIndexFileAndElseAskedOfGit) {
  struct Case {
    const char* name;
    bool conflicted;
    std::function<void(GitRepo&)> shape;
    // Whether at least one `ls-files` run is expected in the recorder's log.
    bool asks_git;
    bool fails;
  } cases[] = {
      {"clean", false, [](GitRepo&) {}, false, false},
      {"unmerged", true, [](GitRepo&) {}, false, false},
      {"version 4", true, [](GitRepo& r) { r.git({"update-index", "--index-version", "4"}); }, false,
       false},
      {"split", false, [](GitRepo& r) { r.git({"update-index", "--split-index"}); }, true, false},
      {"of a version Git does not read",
       false,
       [](GitRepo& r) {
         std::string bytes = vnt::testing::read_file(r / ".git/index");
         // Bytes 4 to 7 of an index file hold its version, most significant byte first, so
         // changing byte 7 alone turns the version into 9.
         bytes[7] = 9;
         vnt::testing::write_file(r / ".git/index", bytes);
       },
       true, true},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    if (c.conflicted) {
      make_merge_conflict(repo);
      std::filesystem::remove(repo / ".git/MERGE_HEAD");
    } else {
      repo.commit("base", "f.txt", "base\n");
    }
    // Has to run after the commit or merge, because it alters the index that those commands write.
    c.shape(repo);
    RecordingGit git;
    auto kind = ops::read_worktree_status(git.context(repo.root()));
    auto paths = ops::unmerged_paths(git.context(repo.root()));
    // Both reads above share one recorder, so an `ls-files` started by either of them makes this
    // true.
    EXPECT_EQ(!git.runs("ls-files").empty(), c.asks_git) << c.name;
    if (c.fails) {
      EXPECT_FALSE(kind) << c.name;
      EXPECT_FALSE(paths) << c.name;
      // There is no value to look into, and Git's own listing below could not read this index
      // either.
      continue;
    }
    ASSERT_OK(kind);
    ASSERT_OK(paths);
    EXPECT_EQ(*kind, c.conflicted ? std::optional(InProgressKind::Apply) : std::nullopt) << c.name;
    // Git's own listing: one record per stage, "<mode> <id> <stage>\t<path>".
    std::vector<std::string> listed;
    const std::string out = repo.git({"ls-files", "--unmerged", "-z"});
    // Each pass takes one NUL-ended record. The conflict on f.txt gives three records, for stages
    // 1, 2 and 3, which collapse to the single path "f.txt". Comparing with the last path is
    // enough because Git lists the stages of one path next to each other.
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\0', at);
      const std::string record = out.substr(at, end - at);
      const std::string path = record.substr(record.find('\t') + 1);
      if (listed.empty() || listed.back() != path) listed.push_back(path);
      at = end + 1;
    }
    EXPECT_EQ(*paths, listed) << c.name;
    EXPECT_EQ(paths->empty(), !c.conflicted) << c.name;
  }
}

TEST(StatusInProgress, AStoppedRebaseCanBeSkipped) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  repo.git({"switch", "-q", "-c", "topic"});
  repo.commit("topic", "f.txt", "topic\n");
  repo.git({"switch", "-q", "main"});
  repo.commit("main", "f.txt", "main\n");
  repo.git({"switch", "-q", "topic"});
  // Both branches change the same line of f.txt, so replaying the topic commit conflicts and Git
  // stops with a non-zero exit code. A rebase that finished would leave nothing to read below.
  ASSERT_NE(repo.git_result({"rebase", "main"}).exit_code, 0);

  auto kind = ops::read_worktree_status(context_for(repo));
  ASSERT_OK(kind);
  ASSERT_EQ(*kind, InProgressKind::Rebase);
  // The kind says only which operation is stopped; the conflicted paths come from a separate
  // status run, and both are joined in the next step.
  auto status = parse_porcelain_v2_status(
      ops::status_porcelain_v2(context_for(repo), true)->stdout_bytes);
  auto op = build_operation_in_progress(*kind, status.conflicted);
  ASSERT_TRUE(op);
  EXPECT_TRUE(op->can_continue && op->can_abort);
  // An optional is compared with true here, so an absent value fails as well as false.
  EXPECT_EQ(op->can_skip, true);
  EXPECT_EQ(op->conflicted_paths, std::vector<std::string>{"f.txt"});
}

TEST(StatusInProgress, PlainStatusRunsDifferOnlyInBranch) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  RecordingGit git;
  auto with = ops::status_porcelain_v2(git.context(repo.root()), true);
  auto without = ops::status_porcelain_v2(git.context(repo.root()), false);
  ASSERT_OK(with);
  ASSERT_OK(without);
  auto runs = git.runs("status");
  ASSERT_EQ(runs.size(), 2u);
  // The log keeps call order, so the first run is the one with the branch. The leading "0" is
  // GIT_OPTIONAL_LOCKS, which keeps a status run from taking locks just to refresh the index; the
  // folder in the middle of the line is not compared.
  EXPECT_TRUE(runs[0].starts_with("0|"));
  EXPECT_TRUE(runs[0].ends_with("|status --porcelain=v2 --branch --untracked-files=all -z"));
  EXPECT_TRUE(runs[1].ends_with("|status --porcelain=v2 --untracked-files=all -z"));
  EXPECT_NE(with->stdout_bytes.find("# branch.head main"), std::string::npos);
  EXPECT_EQ(without->stdout_bytes.find("# branch"), std::string::npos);
}

}  // namespace
}  // namespace vnt::git
