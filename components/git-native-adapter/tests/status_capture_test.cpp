#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using status_testing::context_for;
using status_testing::RecordingGit;
using status_testing::PrivateTmpdir;
using status_testing::trimmed;
using vnt::testing::GitRepo;

const StatusEntry* find(const std::vector<StatusEntry>& list, std::string_view path) {
  for (const auto& e : list)
    if (e.path == path) return &e;
  return nullptr;
}

TEST(StatusCapture, FreshRepositoryHasTheEmptyTree) {
  PrivateTmpdir tmp;
  GitRepo repo;
  auto status = ops::capture_status(context_for(repo));
  ASSERT_OK(status);
  const std::string empty_tree = trimmed(repo.git({"hash-object", "-t", "tree", "/dev/null"}));
  EXPECT_EQ(status->index_tree_oid, empty_tree);
  EXPECT_EQ(status->head, HeadState(BranchHead{"refs/heads/main"}));
  EXPECT_FALSE(status->head_oid);
  EXPECT_TRUE(status->staged.empty() && status->unstaged.empty() && status->untracked.empty());
  EXPECT_TRUE(tmp.leftovers().empty());
}

TEST(StatusCapture, SnapshotFolderIsPrivateToItsOwner) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  // With a staged change the first reading writes its tree; the second copy of the index
  // holds the same bytes, so that tree serves it.
  repo.write("f.txt", "staged\n");
  repo.git({"add", "f.txt"});
  vnt::testing::TempDir out;
  RecordingGit git("write-tree*", "stat -c '%a %n' \"$(dirname \"$GIT_INDEX_FILE\")\" >> '" +
                                 (out / "modes").string() + "'");
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  const std::string modes = vnt::testing::read_file(out / "modes");
  EXPECT_EQ(modes.substr(0, 4), "700 ") << modes;
  EXPECT_NE(modes.find("/vantorel-index-snapshot-"), std::string::npos) << modes;
  EXPECT_EQ(std::count(modes.begin(), modes.end(), '\n'), 1) << modes;
}

TEST(StatusCapture, ListsChangesWithLineCountsAndNeverWritesTheIndex) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.write("old.txt", "one\ntwo\nthree\nfour\n");
  repo.write("both.txt", "a\nb\n");
  repo.write("touched.txt", "same\n");
  repo.write("edit.txt", "1\n2\n3\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.write("edit.txt", "1\n2 changed\n3\nadded\n");
  repo.write("both.txt", "a\nB\n");
  repo.git({"add", "both.txt"});
  repo.write("both.txt", "a\nB\nc\nd\n");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("image.bin", std::string("\0\1\2\3", 4));
  repo.git({"add", "image.bin"});
  repo.write("untracked dir/u.txt", "u\n");
  // A touched file makes plain `git status` refresh and rewrite the index.
  fs::last_write_time(repo / "touched.txt",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string index_before = vnt::testing::read_file(repo / ".git/index");

  auto status = ops::capture_status(context_for(repo));
  ASSERT_OK(status);
  EXPECT_EQ(vnt::testing::read_file(repo / ".git/index"), index_before);
  EXPECT_EQ(status->head_oid, repo.head());
  EXPECT_EQ(status->index_tree_oid, trimmed(repo.git({"write-tree"})));
  EXPECT_FALSE(status->diffstat_omitted);

  struct Expect {
    const std::vector<StatusEntry>* list;
    const char* path;
    ChangeKind kind;
    uint64_t additions, deletions;
    bool binary;
  };
  const Expect expects[] = {
      {&status->unstaged, "edit.txt", ChangeKind::Modified, 2, 1, false},
      {&status->staged, "both.txt", ChangeKind::Modified, 1, 1, false},
      {&status->unstaged, "both.txt", ChangeKind::Modified, 2, 0, false},
      {&status->staged, "new.txt", ChangeKind::Renamed, 0, 0, false},
      {&status->staged, "image.bin", ChangeKind::Added, 0, 0, true},
  };
  for (const auto& x : expects) {
    const StatusEntry* e = find(*x.list, x.path);
    ASSERT_NE(e, nullptr) << x.path;
    EXPECT_EQ(e->kind, x.kind) << x.path;
    EXPECT_EQ(e->additions, x.additions) << x.path;
    EXPECT_EQ(e->deletions, x.deletions) << x.path;
    EXPECT_EQ(e->is_binary, x.binary) << x.path;
  }
  EXPECT_EQ(find(status->staged, "new.txt")->old_path, "old.txt");
  ASSERT_EQ(status->untracked.size(), 1u);
  EXPECT_EQ(status->untracked[0].path, "untracked dir/u.txt");
  EXPECT_TRUE(tmp.leftovers().empty());
}

// Git writes one tree for one index: when the index holds the same bytes at both readings
// and nothing is staged, one write-tree answers for both; a rewritten index (here refreshed
// between the readings, same entries, other bytes) has each reading's tree written.
TEST(StatusCapture, AnIndexThatDidNotChangeIsWrittenOnce) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "g.txt", "g\n");
  repo.commit("base", "f.txt", "base\n");
  repo.write("f.txt", "changed\n");
  {
    RecordingGit git;
    auto status = ops::capture_status(git.context(repo.root()));
    ASSERT_OK(status);
    EXPECT_EQ(git.runs("write-tree").size(), 1u);
    EXPECT_EQ(status->index_tree_oid, trimmed(repo.git({"write-tree"})));
    ASSERT_EQ(status->unstaged.size(), 1u);
    EXPECT_EQ(status->unstaged[0].additions, 1u);
    // A small index is counted by the whole worktree diff, in one run.
    EXPECT_TRUE(git.runs("-c core.splitIndex=false update-index").empty());
  }
  // Before the second reading: g.txt touched and the index refreshed, so its stat data moves.
  const fs::path count = repo / ".git" / "status-runs";
  RecordingGit git("'status '*", "n=$(cat '" + count.string() + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                                count.string() + "'\nif [ $n -eq 2 ]; then touch -d '+1 hour' '" +
                                (repo / "g.txt").string() + "'; '" +
                                status_testing::git_program().string() +
                                "' update-index -q --refresh; fi");
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  EXPECT_EQ(git.runs("write-tree").size(), 2u);
  EXPECT_EQ(git.runs("status").size(), 2u);
  EXPECT_EQ(status->index_tree_oid, trimmed(repo.git({"write-tree"})));
  EXPECT_TRUE(tmp.leftovers().empty());
}

// Git writes one tree for one index: a later capture of the same index bytes takes the tree
// written before, as long as Git still stores it.
TEST(StatusCapture, TheTreeOfAnUnchangedIndexIsWrittenAgainOnlyOnceItIsGone) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  repo.write("f.txt", "staged\n");
  repo.git({"add", "f.txt"});
  RecordingGit git;
  auto first = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(first);
  ASSERT_TRUE(first->index_tree_oid);
  auto again = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(again);
  EXPECT_EQ(again->index_tree_oid, first->index_tree_oid);
  EXPECT_EQ(git.runs("write-tree").size(), 1u);

  // The tree is in no commit: pruning removes it.
  repo.git({"prune", "--expire=now"});
  ASSERT_NE(repo.git_result({"cat-file", "-e", *first->index_tree_oid}).exit_code, 0);
  auto pruned = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(pruned);
  EXPECT_EQ(pruned->index_tree_oid, first->index_tree_oid);
  EXPECT_EQ(pruned->staged, first->staged);
  EXPECT_EQ(repo.git_result({"cat-file", "-e", *first->index_tree_oid}).exit_code, 0);
}

// The unstaged counts of a large index come from a diff of the listed entries alone; each must
// be what the whole worktree diff says, whatever the kind of change.
TEST(StatusCapture, UnstagedCountsAreThoseOfTheWholeWorktreeDiff) {
  PrivateTmpdir tmp;
  GitRepo sub;
  sub.commit("one", "s.txt", "1\n");
  GitRepo repo;
  // Enough entries that the listed diff is taken rather than the whole one.
  for (int i = 0; i < 500; ++i) repo.write("many/" + std::to_string(i) + ".txt", "m\n");
  repo.write(".gitattributes", "*.nodiff -diff\n");
  repo.write("edit.txt", "1\n2\n3\n");
  repo.write("gone.txt", "a\nb\n");
  repo.write("run.sh", "echo\n");
  repo.write("data.bin", std::string("\0\1\2", 3));
  repo.write("notes.nodiff", "x\n");
  repo.write("with space\tand tab \xc3\xa9.txt", "p\n");
  repo.write("typed.txt", "t\n");
  repo.write("untouched.txt", "u\n");
  repo.git({"add", "."});
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.root().string(),
            "sub"});
  repo.commit_staged("base");
  repo.write("edit.txt", "1\n2 changed\n3\nadded\n");
  fs::remove(repo / "gone.txt");
  fs::permissions(repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  repo.write("data.bin", std::string("\0\1\2\3", 4));
  repo.write("notes.nodiff", "x\ny\n");
  repo.write("with space\tand tab \xc3\xa9.txt", "p\nq\n");
  fs::remove(repo / "typed.txt");
  fs::create_symlink("edit.txt", repo / "typed.txt");
  GitRepo::adopt(repo / "sub").commit("two", "s.txt", "2\n");

  auto expected_counts = [&repo] {
    return parse_numstat_z(repo.git({"diff", "--numstat", "-z"}));
  };
  auto check = [](const RepositoryStatus& status, const std::vector<DiffstatEntry>& whole) {
    ASSERT_EQ(status.unstaged.size(), whole.size());
    for (const DiffstatEntry& record : whole) {
      const StatusEntry* e = find(status.unstaged, record.path);
      ASSERT_NE(e, nullptr) << record.path;
      EXPECT_EQ(e->additions, record.additions.value_or(0)) << record.path;
      EXPECT_EQ(e->deletions, record.deletions.value_or(0)) << record.path;
      EXPECT_EQ(e->is_binary, !record.additions.has_value()) << record.path;
    }
  };
  {
    RecordingGit git;
    auto status = ops::capture_status(git.context(repo.root()));
    ASSERT_OK(status);
    check(*status, expected_counts());
    EXPECT_FALSE(git.runs("-c core.splitIndex=false update-index").empty());
  }
  // An intent-to-add entry has no object to rebuild it from: the whole diff counts.
  repo.write("planned.txt", "n\nm\n");
  repo.git({"add", "-N", "planned.txt"});
  RecordingGit git;
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  check(*status, expected_counts());
  EXPECT_TRUE(git.runs("-c core.splitIndex=false update-index").empty());
  EXPECT_EQ(find(status->unstaged, "planned.txt")->additions, 2u);
  EXPECT_TRUE(tmp.leftovers().empty());
}

// A file staged after the readings were taken, while the counts run: the answer still
// describes one state, the counts being those of the index the readings saw (its copy), not
// of the live index, where the staged file has no worktree change left (0 and 0 lines).
TEST(StatusCapture, UnstagedCountsComeFromTheIndexOfTheReading) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  repo.commit("more", "b.txt", "b\n");
  repo.write("a.txt", "two\n");
  vnt::testing::TempDir tools;
  const std::string git = status_testing::git_program().string();
  auto counter = [&](const char* name) {
    const std::string file = (tools / name).string();
    return "n=$(cat '" + file + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + file + "'\n";
  };
  // The second reading also finds b.txt changed, so the counts taken beside it are set aside
  // and taken again from the final reading, by the second worktree diff: that one stages
  // a.txt in the repository's own index first.
  vnt::testing::write_file(
      tools / "git",
      "#!/bin/sh\ncase \"$*\" in\n"
      "  status*) " + counter("statuses") +
          "    if [ $n -eq 2 ]; then echo changed > '" + (repo / "b.txt").string() + "'; fi ;;\n"
      "  *'diff --numstat -z') " + counter("diffs") +
          "    if [ $n -eq 2 ]; then env -u GIT_INDEX_FILE '" + git + "' -C '" +
          repo.root().string() + "' add a.txt || exit 99; fi ;;\n"
      "esac\nexec '" + git + "' \"$@\"\n");
  fs::permissions(tools / "git", fs::perms::owner_all);

  auto status = ops::capture_status({tools / "git", repo.root(), false});
  ASSERT_OK(status);
  ASSERT_EQ(trimmed(vnt::testing::read_file(tools / "diffs")), "2") << "the counts were not taken again";
  ASSERT_EQ(trimmed(repo.git({"diff", "--cached", "--name-only"})), "a.txt") << "a.txt was not staged";
  EXPECT_TRUE(status->staged.empty());
  ASSERT_EQ(status->unstaged.size(), 2u);
  for (const char* path : {"a.txt", "b.txt"}) {
    const StatusEntry* entry = find(status->unstaged, path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->kind, ChangeKind::Modified) << path;
    EXPECT_EQ(entry->additions, 1u) << path;
    EXPECT_EQ(entry->deletions, 1u) << path;
  }
  EXPECT_TRUE(tmp.leftovers().empty());
}

// Git trusts an index entry's stat data only where the file is older than the index; the
// counts' copy of the index keeps the index's time, so a change of the same size whose
// times equal the staged ones is still counted, as the status reading itself sees it.
TEST(StatusCapture, AChangeThatLooksStagedByItsTimesIsCounted) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  const struct timespec past[2] = {{::time(nullptr) - 1000, 0}, {::time(nullptr) - 1000, 0}};
  auto backdate = [&](const fs::path& path) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0) << path;
  };
  // Early in a second, so that the staging and the change share their status time (the file
  // system's clock may lag the system clock by some milliseconds).
  const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::this_thread::sleep_until(second + std::chrono::milliseconds(1100));
  repo.write("a.txt", "two\n");
  backdate(repo / "a.txt");
  repo.git({"add", "a.txt"});
  backdate(repo / ".git/index");
  repo.write("a.txt", "xyz\n");
  backdate(repo / "a.txt");

  RecordingGit git;
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  const StatusEntry* entry = find(status->unstaged, "a.txt");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->additions, 1u);
  EXPECT_EQ(entry->deletions, 1u);
}

TEST(StatusCapture, UnmergedPathReturnsTheFirstReading) {
  PrivateTmpdir tmp;
  GitRepo repo;
  status_testing::make_merge_conflict(repo);

  RecordingGit git;
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  EXPECT_FALSE(status->index_tree_oid);
  ASSERT_EQ(status->conflicted.size(), 1u);
  EXPECT_EQ(status->conflicted[0].conflict_kind, ConflictKind::Content);
  EXPECT_EQ(git.runs("status").size(), 1u);
  // The snapshot tree written beside the first reading is refused for the unmerged entry;
  // that refusal is no error, and its snapshot is gone.
  EXPECT_LE(git.runs("write-tree").size(), 1u);
  EXPECT_TRUE(tmp.leftovers().empty());
}

TEST(StatusCapture, IndexChangedOnEveryReadingFailsAfterThreeAttempts) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  // A background writer: every status run finds a newly staged change.
  RecordingGit git("status*", "date +%s%N >> churn.txt; '" +
                               status_testing::git_program().string() + "' add churn.txt");
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "VNT-OPERATION-0001");
  EXPECT_NE(status.error().what_happened.find(
                "The index or HEAD changed repeatedly while Git was capturing status; refresh "
                "once repository activity settles."),
            std::string::npos)
      << status.error().what_happened;
  EXPECT_EQ(git.runs("status").size(), 6u);
  for (const auto& run : git.runs("status")) EXPECT_TRUE(run.starts_with("0|")) << run;
  EXPECT_TRUE(tmp.leftovers().empty());
}

TEST(StatusCapture, OneUnstableAttemptIsRetried) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  RecordingGit git("status*", "n=$(cat '" + (repo / ".n").string() +
                               "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                               (repo / ".n").string() + "'\n" + "if [ $n -eq 2 ]; then echo x > " +
                               "staged.txt; '" + status_testing::git_program().string() +
                               "' add staged.txt; fi");
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  EXPECT_EQ(git.runs("status").size(), 4u);
  EXPECT_EQ(status->index_tree_oid, trimmed(repo.git({"write-tree"})));
  ASSERT_NE(find(status->staged, "staged.txt"), nullptr);
}

TEST(StatusCapture, UnstagedAndUntrackedChurnDoesNotRetry) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  RecordingGit git("status*", "date +%s%N >> f.txt; date +%s%N > \"u-$(date +%s%N)\"");
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  EXPECT_EQ(git.runs("status").size(), 2u);
  EXPECT_TRUE(status->index_tree_oid);
}

TEST(StatusCapture, MalformedOrFailingWriteTreeFails) {
  struct Case {
    const char* name;
    std::string snippet;
    const char* code;
  };
  const Case cases[] = {
      {"39 hex digits", "echo " + std::string(39, 'a') + "; exit 0", "VNT-OPERATION-0001"},
      {"a non-hex digit", "echo " + std::string(39, 'a') + "g; exit 0", "VNT-OPERATION-0001"},
      {"git fails", "echo broken >&2; exit 1", "VNT-GIT-RUNTIME-0003"},
  };
  for (const auto& c : cases) {
    PrivateTmpdir tmp;
    GitRepo repo;
    repo.commit("base", "f.txt", "base\n");
    RecordingGit git("write-tree*", c.snippet);
    auto status = ops::capture_status(git.context(repo.root()));
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().code, c.code) << c.name;
    if (std::string_view(c.code) == "VNT-OPERATION-0001") {
      EXPECT_NE(status.error().what_happened.find(
                    "Git did not return a full index tree object id."),
                std::string::npos)
          << c.name;
    }
    EXPECT_TRUE(tmp.leftovers().empty()) << c.name;
  }
}

TEST(StatusCapture, OutsideARepositoryFailsWithoutLeftovers) {
  PrivateTmpdir tmp;
  vnt::testing::TempDir empty;
  auto status = ops::capture_status(context_for(empty.path()));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_TRUE(tmp.leftovers().empty());
}

TEST(StatusCapture, UpstreamOfALocalBranchIsUnderRefsHeads) {
  PrivateTmpdir tmp;
  GitRepo repo;
  const std::string base = repo.commit("base", "f.txt", "base\n");
  repo.git({"switch", "-q", "-c", "feature"});
  repo.git({"branch", "-q", "--set-upstream-to=main"});
  repo.commit("ahead", "f.txt", "ahead\n");
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  repo.git({"config", "remote.origin.url", "/nonexistent"});
  repo.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});

  auto local = ops::capture_status(context_for(repo));
  ASSERT_OK(local);
  ASSERT_TRUE(local->upstream);
  EXPECT_EQ(local->upstream->ref, "refs/heads/main");
  EXPECT_EQ(local->upstream->ahead, 1u);

  repo.git({"switch", "-q", "main"});
  auto remote = ops::capture_status(context_for(repo));
  ASSERT_OK(remote);
  ASSERT_TRUE(remote->upstream);
  EXPECT_EQ(remote->upstream->ref, "refs/remotes/origin/main");

  // A branch remote Git could not read leaves the upstream unknown, not remote. (With an
  // include, Git reads the configuration for the lookup itself, where the failure is.)
  repo.git({"switch", "-q", "feature"});
  repo.git({"config", "include.path", "unused.config"});
  RecordingGit git("'config --get branch.feature.remote'",
              "echo 'fatal: bad config line 9' >&2; exit 128");
  auto unread = ops::capture_status(git.context(repo.root()));
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_NE(unread.error().what_happened.find("bad config line 9"), std::string::npos)
      << unread.error().what_happened;
}

TEST(StatusCapture, LineCountsStopAboveAThousandEntries) {
  PrivateTmpdir tmp;
  GitRepo repo;
  for (int i = 0; i < 1000; ++i) repo.write("f" + std::to_string(i), "x\n");
  repo.git({"add", "."});
  repo.commit_staged("many");
  for (int i = 0; i < 1000; ++i) repo.write("f" + std::to_string(i), "x\ny\n");

  auto at_bound = ops::capture_status(context_for(repo));
  ASSERT_OK(at_bound);
  ASSERT_EQ(at_bound->unstaged.size(), 1000u);
  EXPECT_FALSE(at_bound->diffstat_omitted);
  EXPECT_EQ(at_bound->unstaged.back().additions, 1u);

  repo.write("one-more", "z\n");
  repo.git({"add", "one-more"});
  auto above = ops::capture_status(context_for(repo));
  ASSERT_OK(above);
  ASSERT_EQ(above->staged.size() + above->unstaged.size(), 1001u);
  EXPECT_TRUE(above->diffstat_omitted);
  for (const auto& e : above->unstaged) ASSERT_EQ(e.additions, 0u) << e.path;
}

}  // namespace
}  // namespace vnt::git
