#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/crypto/crypto.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::flight {
namespace {

namespace fs = std::filesystem;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

const std::string kEmptyDigest = crypto::sha256_hex("");

std::string real_git() {
  auto found = vnt::testing::run_process({"sh", "-c", "command -v git"});
  std::string path = found.out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

RepositoryStateSnapshot capture(const fs::path& git, const fs::path& folder) {
  auto snapshot = RepositoryStateSnapshot::capture(git::GitContext{git, folder, false});
  EXPECT_OK(snapshot);
  return snapshot ? *snapshot : RepositoryStateSnapshot{};
}

RepositoryStateSnapshot capture(const GitRepo& repo) { return capture("git", repo.root()); }

std::string top(const GitRepo& repo) { return fs::canonical(repo.root()).string(); }

TEST(StateSnapshot, AnUnbornBranchWithoutIndex) {
  GitRepo repo;
  ASSERT_FALSE(fs::exists(repo / ".git/index"));
  const RepositoryStateSnapshot snapshot = capture(repo);
  EXPECT_EQ(snapshot.canonical_text(), "v1\nnone\nrefs/heads/main\nindex=none\nstatus=" + kEmptyDigest +
                                           "\nstash=\nworktrees=" + top(repo) + "\nmarkers=\n");
  EXPECT_EQ(snapshot.state_hash(), crypto::sha256_hex(snapshot.canonical_text()));
  EXPECT_EQ(snapshot.state_hash().size(), 64u);
}

TEST(StateSnapshot, ACommittedRepositoryWithReferencesInByteOrder) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a");
  repo.git({"branch", "alpha"});
  repo.git({"branch", "Zeta"});
  repo.git({"tag", "v1"});
  repo.write("untracked.txt", "u");
  const std::string index = *crypto::sha256_file_hex(repo / ".git/index");
  const std::string status =
      crypto::sha256_hex(repo.git({"status", "--porcelain=v2", "--untracked-files=all", "-z"}));
  EXPECT_EQ(capture(repo).canonical_text(),
            "v1\n" + first + "\nrefs/heads/main\nrefs/heads/Zeta=" + first + "\nrefs/heads/alpha=" +
                first + "\nrefs/heads/main=" + first + "\nrefs/tags/v1=" + first + "\nindex=" +
                index + "\nstatus=" + status + "\nstash=\nworktrees=" + top(repo) + "\nmarkers=\n");
}

TEST(StateSnapshot, ADetachedHeadStashAndLinkedWorktree) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a");
  repo.write("a.txt", "changed");
  repo.git({"stash", "push", "-q"});
  const std::string stash = repo.git({"rev-parse", "refs/stash"}).substr(0, 40);
  TempDir elsewhere;
  repo.git({"worktree", "add", "-q", "--detach", (elsewhere / "linked").string()});
  repo.git({"checkout", "-q", "--detach"});
  const RepositoryStateSnapshot snapshot = capture(repo);
  EXPECT_EQ(snapshot.head_oid, first);
  EXPECT_FALSE(snapshot.head_ref);
  EXPECT_EQ(snapshot.stash, std::vector<std::string>{stash});
  EXPECT_EQ(snapshot.worktrees,
            (std::vector<std::string>{top(repo), fs::canonical(elsewhere / "linked").string()}));
  const std::string text = snapshot.canonical_text();
  EXPECT_EQ(text.substr(0, 3 + 41 + 9), "v1\n" + first + "\ndetached\n");
  EXPECT_NE(text.find("\nstash=" + stash + "\n"), std::string::npos) << text;
}

TEST(StateSnapshot, MarkersCountOnlyAsTheRightKindOfEntry) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a");
  fs::create_directory(repo / ".git/MERGE_HEAD");
  vnt::testing::write_file(repo / ".git/rebase-merge", "not a folder");
  EXPECT_TRUE(capture(repo).markers.empty());

  fs::remove(repo / ".git/MERGE_HEAD");
  fs::remove(repo / ".git/rebase-merge");
  vnt::testing::write_file(repo / ".git/MERGE_HEAD", first + "\n");
  fs::create_directory(repo / ".git/rebase-merge");
  std::string text = capture(repo).canonical_text();
  EXPECT_TRUE(text.ends_with("\nmarkers=MERGE_HEAD,rebase-merge\n")) << text;
  vnt::testing::write_file(repo / ".git/CHERRY_PICK_HEAD", first + "\n");
  text = capture(repo).canonical_text();
  EXPECT_TRUE(text.ends_with("\nmarkers=CHERRY_PICK_HEAD,MERGE_HEAD,rebase-merge\n")) << text;
}

TEST(StateSnapshot, IdenticalIndexBytesGiveIdenticalHashes) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a");
  const RepositoryStateSnapshot before = capture(repo);
  const std::string bytes = vnt::testing::read_file(repo / ".git/index");
  fs::remove(repo / ".git/index");
  const RepositoryStateSnapshot without = capture(repo);
  EXPECT_EQ(without.index, "none");
  vnt::testing::write_file(repo / ".git/index", bytes);
  const RepositoryStateSnapshot after = capture(repo);
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.state_hash(), before.state_hash());
}

// A git that answers some subcommands itself and hands the rest to the real one.
class ScriptedGit {
 public:
  explicit ScriptedGit(std::string cases) {
    program_ = dir_ / "git";
    vnt::testing::write_file(program_, "#!/bin/sh\ncase \"$1\" in\n" + cases + "\nesac\nexec '" +
                                           real_git() + "' \"$@\"\n");
    fs::permissions(program_, fs::perms::owner_all);
  }
  const fs::path& program() const { return program_; }

 private:
  TempDir dir_;
  fs::path program_;
};

TEST(StateSnapshot, FailedStepsAreListedUnreadAndTheCaptureStillSucceeds) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a");
  // A linked worktree: the listing is Git's to give, not the main worktree alone.
  repo.git({"worktree", "add", "-q", "--detach", (repo.root() / "linked").string()});
  ScriptedGit git(
      "status) echo broken >&2; exit 3;;\n"
      "stash) printf ' aaaa \\n\\n\\tbbbb\\r\\n'; exit 1;;\n"
      "worktree) printf 'worktree \\000HEAD 123\\000\\000worktree\\000worktree /x,y\\000bare\\000'; "
      "exit 0;;\n"
      "for-each-ref) exit 128;;");
  const RepositoryStateSnapshot snapshot = capture(git.program(), repo.root());
  EXPECT_EQ(snapshot.canonical_text(),
            "v1\n" + first + "\nrefs/heads/main\nindex=" +
                *crypto::sha256_file_hex(repo / ".git/index") +
                "\nstatus=unknown\nstash=\nworktrees=,/x,y\nmarkers=\n");
  // A stash listing cut short names only some stashes: no answer either.
  EXPECT_EQ(snapshot.unread, (std::vector<SnapshotPart>{SnapshotPart::Refs, SnapshotPart::Status,
                                                        SnapshotPart::Stash}));
}

// The configuration includes another file, so that no reading of it is kept: HEAD is then
// Git's own answer, never the HEAD file's.
TEST(StateSnapshot, GitsOwnAbsentHeadAnswersAreRead) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a");
  repo.git({"config", "include.path", "extra.config"});
  ScriptedGit git("rev-parse) case \"$2\" in --verify) exit 1;; esac;;\nsymbolic-ref) exit 1;;");
  const RepositoryStateSnapshot snapshot = capture(git.program(), repo.root());
  EXPECT_FALSE(snapshot.head_oid);
  EXPECT_FALSE(snapshot.head_ref);
  EXPECT_EQ(snapshot.canonical_text().substr(0, 17), "v1\nnone\ndetached\n");
  EXPECT_TRUE(snapshot.was_read(SnapshotPart::Head));

  ScriptedGit failing("symbolic-ref) exit 128;;");
  EXPECT_EQ(capture(failing.program(), repo.root()).unread,
            std::vector<SnapshotPart>{SnapshotPart::Head});
}

TEST(StateSnapshot, OverAKeepsTheBaselinesPartsForWhatItCouldNotRead) {
  RepositoryStateSnapshot baseline;
  baseline.head_oid = "1";
  baseline.head_ref = "refs/heads/main";
  baseline.refs = {{"refs/heads/main", "1"}};
  baseline.status = "s1";
  baseline.stash = {"st"};
  baseline.worktrees = {"/w"};
  baseline.unread = {SnapshotPart::Worktrees};
  RepositoryStateSnapshot failed;
  failed.index = "i2";
  failed.unread = {SnapshotPart::Head, SnapshotPart::Refs, SnapshotPart::Status,
                   SnapshotPart::Stash, SnapshotPart::Worktrees};
  const RepositoryStateSnapshot kept = failed.over(baseline);
  RepositoryStateSnapshot expected = baseline;
  expected.index = "i2";  // read now
  expected.unread = {SnapshotPart::Worktrees};  // read on neither side
  EXPECT_EQ(kept, expected);

  RepositoryStateSnapshot read_all = baseline;
  read_all.unread.clear();
  read_all.refs = {};
  EXPECT_EQ(read_all.over(baseline), read_all) << "what was read replaces the baseline";
}

TEST(StateSnapshot, AFolderOutsideAnyRepositoryFailsWithTheAdaptersError) {
  TempDir plain;
  auto snapshot = RepositoryStateSnapshot::capture(git::GitContext{"git", plain.path(), false});
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(StateSnapshot, TheHashFollowsListOrderButNotReferenceInsertionOrder) {
  RepositoryStateSnapshot a;
  a.refs.emplace("refs/heads/b", "2");
  a.refs.emplace("refs/heads/a", "1");
  a.stash = {"s1", "s2"};
  a.worktrees = {"/w1", "/w2"};
  RepositoryStateSnapshot b;
  b.refs.emplace("refs/heads/a", "1");
  b.refs.emplace("refs/heads/b", "2");
  b.stash = a.stash;
  b.worktrees = a.worktrees;
  EXPECT_EQ(a.state_hash(), b.state_hash());
  b.stash = {"s2", "s1"};
  EXPECT_NE(a.state_hash(), b.state_hash());
  b.stash = a.stash;
  b.worktrees = {"/w2", "/w1"};
  EXPECT_NE(a.state_hash(), b.state_hash());
}

// A status read and a snapshot of the same tree list the same entries: a read compares what it
// shows with the watcher's baseline by this digest, so any difference here would make every
// read of a watched repository reconcile (or none of them, if they all matched).
TEST(StateSnapshot, AStatusReadAndASnapshotOfTheSameTreeHaveOneEntriesDigest) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.commit("two", "b.txt", "b\n");
  repo.commit("three", "gone.txt", "gone\n");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("theirs", "c.txt", "theirs\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("ours", "c.txt", "ours\n");
  (void)repo.git_result({"merge", "-q", "topic"});  // stops on c.txt
  repo.git({"mv", "b.txt", "moved.txt"});
  repo.write("a.txt", "changed\n");
  repo.write("staged.txt", "new\n");
  repo.git({"add", "staged.txt"});
  fs::remove(repo / "gone.txt");
  repo.write("dir/untracked.txt", "u\n");

  auto read = git::ops::capture_status(git::GitContext{"git", repo.root(), false});
  ASSERT_OK(read);
  ASSERT_FALSE(read->conflicted.empty());
  ASSERT_FALSE(read->untracked.empty());
  const RepositoryStateSnapshot snapshot = capture(repo);
  EXPECT_EQ(snapshot.status_entries, status_entries_fingerprint(*read));

  repo.write("late.txt", "late\n");
  EXPECT_NE(capture(repo).status_entries, snapshot.status_entries);
  fs::remove(repo / "late.txt");
  EXPECT_EQ(capture(repo).status_entries, snapshot.status_entries);
}

// The subcommand of every Git run the scripted program saw, in order.
std::vector<std::string> subcommands(const ::vnt::testing::ScriptedGit& git) {
  std::vector<std::string> names;
  for (const std::vector<std::string>& call : git.calls())
    if (!call.empty()) names.push_back(call[0] == "-c" && call.size() > 2 ? call[2] : call[0]);
  return names;
}

// What a status read of the same request established, and the snapshot taken after it.
struct AfterARead {
  git::StatusReadings read;
  RepositoryStateSnapshot snapshot;
  std::vector<std::string> runs;  // the snapshot's own Git runs
};

AfterARead capture_after_a_read(const GitRepo& repo) {
  const ::vnt::testing::ScriptedGit git;
  const git::GitContext ctx{git.program(), repo.root(), false};
  AfterARead after;
  auto status = git::ops::repository_status(ctx, &after.read);
  EXPECT_OK(status);
  git.clear_calls();
  auto snapshot = RepositoryStateSnapshot::capture(ctx, &after.read);
  EXPECT_OK(snapshot);
  if (snapshot) after.snapshot = *snapshot;
  after.runs = subcommands(git);
  return after;
}

// The snapshot takes from the request's own status read what that read established (the Git
// directory, the status, HEAD, a stash list it knew empty, the main worktree alone) and asks
// Git the rest: the picture is the one seven runs of its own give.
// A repository changed one way, and the snapshot's own Git runs after a status read.
struct Scenario {
  const char* name;
  std::function<void(GitRepo&)> change;
  std::vector<std::string> runs;  // subcommands, sorted
};

TEST(StateSnapshot, AfterAStatusReadItAsksGitOnlyWhatTheReadDidNotEstablish) {
  const Scenario shapes[] = {
      {"unborn, no index", [](GitRepo&) {}, {"for-each-ref"}},
      {"changes of every kind",
       [](GitRepo& repo) {
         repo.commit("one", "a.txt", "a\n");
         repo.commit("two", "b.txt", "b\n");
         repo.git({"branch", "side"});
         repo.git({"tag", "v1"});
         repo.git({"mv", "b.txt", "moved.txt"});
         repo.write("a.txt", "changed\n");
         repo.write("dir/untracked.txt", "u\n");
       },
       {"for-each-ref"}},
      {"detached",
       [](GitRepo& repo) {
         repo.commit("one", "a.txt", "a\n");
         repo.git({"checkout", "-q", "--detach"});
       },
       {"for-each-ref"}},
      {"a stash",
       [](GitRepo& repo) {
         repo.commit("one", "a.txt", "a\n");
         repo.write("a.txt", "stashed\n");
         repo.git({"stash", "push", "-q"});
       },
       {"for-each-ref", "stash"}},
      {"a linked worktree",
       [](GitRepo& repo) {
         repo.commit("one", "a.txt", "a\n");
         repo.git({"worktree", "add", "-q", "--detach", (repo.root() / "linked").string()});
       },
       {"for-each-ref", "worktree"}},
  };
  for (const Scenario& shape : shapes) {
    GitRepo repo;
    shape.change(repo);
    const AfterARead after = capture_after_a_read(repo);
    const RepositoryStateSnapshot alone = capture(repo);
    EXPECT_EQ(after.snapshot.canonical_text(), alone.canonical_text()) << shape.name;
    EXPECT_EQ(after.snapshot.status_entries, alone.status_entries) << shape.name;
    EXPECT_EQ(after.snapshot.unread, alone.unread) << shape.name;
    std::vector<std::string> runs = after.runs;
    std::sort(runs.begin(), runs.end());  // they run side by side
    EXPECT_EQ(runs, shape.runs) << shape.name;
  }
}

// What moved between the status read and the snapshot is not taken from the read: the HEAD
// file or the references listed now disagree with it, or a stash ref is listed now, and Git
// is asked as without a read.
TEST(StateSnapshot, WhatMovedSinceTheStatusReadIsAskedOfGitAgain) {
  const Scenario moves[] = {
      {"a commit", [](GitRepo& repo) { repo.commit("two", "b.txt", "b\n"); },
       {"for-each-ref", "rev-parse", "symbolic-ref"}},
      {"a switch", [](GitRepo& repo) { repo.git({"checkout", "-q", "-b", "other"}); },
       {"for-each-ref", "rev-parse", "symbolic-ref"}},
      {"a detach", [](GitRepo& repo) { repo.git({"checkout", "-q", "--detach"}); },
       {"for-each-ref", "rev-parse", "symbolic-ref"}},
      {"a stash",
       [](GitRepo& repo) {
         repo.write("a.txt", "stashed\n");
         repo.git({"stash", "push", "-q"});
       },
       {"for-each-ref", "stash"}},
  };
  for (const Scenario& m : moves) {
    GitRepo repo;
    repo.commit("one", "a.txt", "a\n");
    const ::vnt::testing::ScriptedGit git;
    const git::GitContext ctx{git.program(), repo.root(), false};
    git::StatusReadings read;
    auto status = git::ops::repository_status(ctx, &read);
    ASSERT_OK(status) << m.name;
    m.change(repo);
    git.clear_calls();
    auto snapshot = RepositoryStateSnapshot::capture(ctx, &read);
    ASSERT_OK(snapshot) << m.name;
    const RepositoryStateSnapshot alone = capture(repo);
    EXPECT_EQ(snapshot->head_oid, alone.head_oid) << m.name;
    EXPECT_EQ(snapshot->head_ref, alone.head_ref) << m.name;
    EXPECT_EQ(snapshot->refs, alone.refs) << m.name;
    EXPECT_EQ(snapshot->stash, alone.stash) << m.name;
    std::vector<std::string> runs = subcommands(git);
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, m.runs) << m.name;
  }
}

// A HEAD that Git reads through a failing run is no answer, with a read as without one.
TEST(StateSnapshot, AfterAStatusReadAFailedHeadRunIsStillUnread) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  git::StatusReadings read;
  auto status = git::ops::repository_status(git::GitContext{"git", repo.root(), false}, &read);
  ASSERT_OK(status);
  repo.commit("two", "b.txt", "b\n");  // the read's HEAD no longer holds
  vnt::testing::ScriptedAnswer failed;
  failed.args = {"symbolic-ref", "--quiet", "HEAD"};
  failed.exit_code = 128;
  const ::vnt::testing::ScriptedGit git({failed});
  auto snapshot = RepositoryStateSnapshot::capture(git::GitContext{git.program(), repo.root(), false}, &read);
  ASSERT_OK(snapshot);
  EXPECT_EQ(snapshot->unread, std::vector<SnapshotPart>{SnapshotPart::Head});
  EXPECT_FALSE(snapshot->head_oid);
}

}  // namespace
}  // namespace vnt::flight
