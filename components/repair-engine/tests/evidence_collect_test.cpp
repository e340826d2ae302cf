// The collector against real repositories and hand-damaged copies of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include <gtest/gtest.h>

#include "evidence_fixture.h"

namespace vnt::repair_engine::evidence {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

bool has_ref(const RepositoryEvidence& e, std::string_view name) {
  return std::any_of(e.refs.begin(), e.refs.end(), [&](const RefEvidence& r) { return r.name == name; });
}

TEST(EvidenceCollect, NoRepositoryGivesOneNoteAndEmptyTexts) {
  testing::TempDir dir;
  const RepositoryEvidence e = collect_in(dir.path());
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0].rfind("git-dir resolution: VNT-", 0), 0u) << e.notes[0];
  EXPECT_EQ(e.git_version, "");
  EXPECT_EQ(e.layout, "");
  EXPECT_EQ(e.object_format, "");
  EXPECT_FALSE(e.process_listing_taken);
}

TEST(EvidenceCollect, StandardRepository) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a\n");
  const std::string tip = repo.commit("two", "b.txt", "b\n");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.git({"checkout", "-q", "main"});
  repo.git({"tag", "v1", first});
  repo.git({"pack-refs", "--all"});
  repo.git({"branch", "loose"});
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");
  repo.git({"add", "new.txt"});
  repo.write("untracked.txt", "u\n");
  // Counted one by one, as the status lists them, not as Git's one collapsed folder.
  repo.write("u/one.txt", "1\n");
  repo.write("u/two.txt", "2\n");

  const RepositoryEvidence e = collect_in(repo.root());
  EXPECT_TRUE(e.unread.empty()) << probe_text(e.unread.front());
  EXPECT_TRUE(e.notes.empty());
  EXPECT_NE(e.git_version, "unknown");
  EXPECT_EQ(e.git_version.find("git version"), std::string::npos);
  EXPECT_EQ(e.layout, "standard");
  EXPECT_EQ(e.object_format, "sha1");
  EXPECT_EQ(e.head_text, "ref: refs/heads/main");
  EXPECT_EQ(e.head_oid, tip);
  EXPECT_FALSE(e.head_problem);
  EXPECT_FALSE(e.head_detached);

  // main, topic and the tag packed; "loose" written after the packing.
  EXPECT_EQ(e.local_branch_ref_count, 3u);
  const auto loose = std::find_if(e.refs.begin(), e.refs.end(),
                                  [](const RefEvidence& r) { return r.name == "refs/heads/loose"; });
  ASSERT_NE(loose, e.refs.end());
  EXPECT_EQ(loose->kind, "loose");
  EXPECT_EQ(loose->value, tip);
  EXPECT_EQ(loose->object_present, true);
  EXPECT_EQ(loose->object_type, "commit");
  const auto tag = std::find_if(e.refs.begin(), e.refs.end(),
                                [](const RefEvidence& r) { return r.name == "refs/tags/v1"; });
  ASSERT_NE(tag, e.refs.end());
  EXPECT_EQ(tag->kind, "packed");
  EXPECT_EQ(tag->value, first);
  EXPECT_EQ(e.checkout_history, (std::vector<CheckoutMove>{{"refs/heads/main", tip}, {"refs/heads/topic", tip}}));

  EXPECT_TRUE(e.index.present);
  EXPECT_EQ(e.index.version, 2u);
  EXPECT_EQ(e.index.signature_ok, true);
  EXPECT_EQ(e.index.checksum_ok, true);
  EXPECT_EQ(e.index.entries, listed_entries(repo));
  EXPECT_EQ(e.index.entry_count, 3u);
  EXPECT_FALSE(e.index.status_error);

  EXPECT_EQ(e.staged_paths, (std::vector<std::string>{"new.txt"}));
  EXPECT_EQ(e.unstaged_paths, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(e.untracked_count, 3u);
  EXPECT_EQ(e.commit_count, 2u);
  EXPECT_GT(e.loose_object_count, 0u);
  EXPECT_FALSE(e.loose_count_capped);
  EXPECT_TRUE(e.git_dir_writable);
  ASSERT_EQ(e.worktrees.size(), 1u);
  EXPECT_TRUE(e.worktrees[0].is_main);
  EXPECT_TRUE(e.worktrees[0].exists);
  EXPECT_TRUE(e.process_listing_taken);
  EXPECT_FALSE(e.git_process_running);
}

TEST(EvidenceCollect, BareUnbornAndSha256Layouts) {
  GitRepo bare({"--bare"});
  const RepositoryEvidence b = collect_in(bare.root());
  EXPECT_EQ(b.layout, "bare");
  // A new repository's HEAD names a branch that has no commit yet: not a problem.
  EXPECT_FALSE(b.head_oid);
  EXPECT_FALSE(b.head_problem);
  EXPECT_FALSE(b.index.present);

  GitRepo sha256({"--object-format=sha256"});
  sha256.commit("one", "a.txt", "a\n");
  sha256.write("a.txt", "changed\n");
  const RepositoryEvidence s = collect_in(sha256.root());
  EXPECT_EQ(s.object_format, "sha256");
  EXPECT_EQ(s.head_oid->size(), 64u);
  EXPECT_FALSE(s.index.incomplete);
  EXPECT_EQ(s.index.checksum_ok, true);
  EXPECT_EQ(s.index.entries, listed_entries(sha256));

  // A trailer zeroed by hand cannot be checked, and is not reported as failing.
  std::string bytes = testing::read_file(sha256 / ".git/index");
  std::fill(bytes.end() - 32, bytes.end(), '\0');
  testing::write_file(sha256 / ".git/index", bytes);
  EXPECT_FALSE(collect_in(sha256.root()).index.checksum_ok);
}

TEST(EvidenceCollect, JudgesHeadByItsFileAndGit) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  // An orphan branch beside others (git checkout --orphan): a branch not made yet.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  const RepositoryEvidence orphan = collect_in(repo.root());
  EXPECT_FALSE(orphan.head_problem);
  EXPECT_FALSE(orphan.head_oid);
  // A branch that exists and names no commit is damage.
  testing::write_file(repo / ".git/HEAD", "ref: refs/heads/gone\n");
  testing::write_file(repo / ".git/refs/heads/gone", "garbage\n");
  EXPECT_EQ(collect_in(repo.root()).head_problem, "HEAD does not resolve to a commit");
  fs::remove(repo / ".git/refs/heads/gone");

  // Without HEAD Git does not see a repository: the collection falls back to ".git".
  fs::remove(repo / ".git/HEAD");
  const RepositoryEvidence e = collect_in(repo.root());
  EXPECT_EQ(e.head_problem, "HEAD file is missing");
  EXPECT_FALSE(e.head_detached);
  ASSERT_FALSE(e.notes.empty());
  EXPECT_EQ(e.notes[0].rfind("git-dir resolution degraded (fs fallback): VNT-", 0), 0u) << e.notes[0];
  EXPECT_TRUE(has_ref(e, "refs/heads/main"));

  GitRepo detached;
  const std::string base = detached.commit("base", "a.txt", "a\n");
  detached.git({"checkout", "-q", "--detach"});
  const std::string own = detached.commit("own", "b.txt", "b\n");
  const RepositoryEvidence d = collect_in(detached.root());
  EXPECT_TRUE(d.head_detached);
  EXPECT_EQ(d.detached_commits, (std::vector<DetachedCommit>{{own, "own"}}));
  (void)base;
}

TEST(EvidenceCollect, OperationMarkersRebaseAndLocks) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  for (const char* marker : {"MERGE_HEAD", "REVERT_HEAD", "BISECT_START"}) testing::write_file(repo / ".git" / marker, "x\n");
  testing::write_file(repo / ".git/rebase-merge/msgnum", "2\n");
  testing::write_file(repo / ".git/rebase-merge/end", "5\n");
  testing::write_file(repo / ".git/rebase-apply/msgnum", "1\n");
  testing::write_file(repo / ".git/index.lock", "");
  testing::write_file(repo / ".git/refs/heads/.lock", "");
  const RepositoryEvidence e = collect_in(repo.root());
  EXPECT_EQ(e.operation_markers, (std::vector<std::string>{"MERGE_HEAD", "REVERT_HEAD", "BISECT"}));
  EXPECT_EQ(e.rebase_dir, "rebase-apply");
  EXPECT_EQ(e.rebase_progress, (RebaseProgress{1, 0}));
  ASSERT_EQ(e.lock_files.size(), 1u);
  EXPECT_EQ(e.lock_files[0].path, "index.lock");
  EXPECT_LT(e.lock_files[0].age_seconds, 3600u);
}

// A real git process waiting on its input in `folder` (`cat-file --batch`), ended when the
// object goes away.
class WaitingGit {
 public:
  explicit WaitingGit(const fs::path& folder)
      : input_(::popen(("cd '" + folder.string() + "' && exec git cat-file --batch").c_str(), "w")) {}
  ~WaitingGit() {
    if (input_) ::pclose(input_);
  }
  WaitingGit(const WaitingGit&) = delete;
  WaitingGit& operator=(const WaitingGit&) = delete;
  bool started() const { return input_ != nullptr; }

 private:
  FILE* input_;
};

// Whether the listing holds a git at work in `folder` yet: popen's shell execs it a moment
// after it returns.
bool git_works_in(const fs::path& folder) {
  const auto processes = list_processes_with_ps();
  if (!processes) return false;
  const fs::path canonical = fs::canonical(folder);
  return std::any_of(processes->begin(), processes->end(), [&](const ProcessEntry& p) {
    return p.command == "git" && p.cwd == canonical;
  });
}

void wait_for_git_in(const fs::path& folder) {
  for (int i = 0; i < 500 && !git_works_in(folder); ++i) ::usleep(10'000);
  ASSERT_TRUE(git_works_in(folder)) << "no git started in " << folder;
}

// Git run by someone in another folder of the machine holds no lock of this repository: the
// old lock stays stale. A git in the repository, or in its Git folder, makes it held.
TEST(EvidenceCollect, OnlyAGitProcessOfThisRepositoryHoldsItsLocks) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  testing::write_file(repo / ".git/index.lock", "");
  GitRepo elsewhere;
  elsewhere.commit("one", "b.txt", "b\n");
  {
    WaitingGit other(elsewhere.root());
    ASSERT_TRUE(other.started());
    wait_for_git_in(elsewhere.root());
    const RepositoryEvidence e = collect(context_for(repo.root()), false, CollectOptions{});
    ASSERT_TRUE(e.process_listing_taken);
    EXPECT_FALSE(e.git_process_running);
  }
  for (const fs::path& folder : {repo.root() / "", repo.root() / ".git"}) {
    WaitingGit own(folder);
    ASSERT_TRUE(own.started());
    wait_for_git_in(folder);
    EXPECT_TRUE(collect(context_for(repo.root()), false, CollectOptions{}).git_process_running) << folder;
  }
}

TEST(ProcessEntries, AGitNamingThisRepositoryOrUnreadableButAbleToWriteCounts) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  const RepositoryFolders folders{repo.root(), repo.root() / ".git", repo.root() / ".git"};
  struct Case {
    const char* name;
    ProcessEntry entry;
    bool counts;
  } cases[] = {
      {"another folder", {1, "git", fs::path("/tmp"), {}, 0}, false},
      {"a subfolder of the working tree", {1, "/usr/bin/git", repo.root() / "src", {}, 0}, true},
      {"another folder naming this Git folder", {1, "git", fs::path("/tmp"), {repo.root() / ".git"}, 0}, true},
      {"not git", {1, "gitk", repo.root(), {}, 0}, false},
      {"unreadable, by the folder's owner", {1, "git", std::nullopt, {}, ::getuid()}, true},
      {"unreadable, by another user", {1, "git", std::nullopt, {}, ::getuid() + 4242}, false},
  };
  ::chmod((repo.root() / ".git").c_str(), 0755);
  for (const Case& c : cases) EXPECT_EQ(shows_git_process({c.entry}, folders), c.counts) << c.name;
}

// A git that ended between the listing and the look at its folder (here one left a zombie)
// holds no lock: it is no process whose folder could not be read.
TEST(ProcessEntries, AGitThatEndedIsNotListed) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("git", "git", "--version", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  const auto processes = list_processes_with_ps();
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(processes);
  EXPECT_TRUE(std::none_of(processes->begin(), processes->end(), [&](const ProcessEntry& p) {
    return p.pid == pid && p.command == "git";
  }));
}

TEST(LockTimes, ReadAsTimesAndBack) {
  EXPECT_EQ(lock_time_text(1798562493883854025), "2026-12-29T16:41:33.883854025Z");
  EXPECT_EQ(lock_time_from_text("2026-12-29T16:41:33.883854025Z"), 1798562493883854025);
  EXPECT_EQ(lock_time_text(5), "1970-01-01T00:00:00.000000005Z");
  EXPECT_EQ(lock_time_from_text("1798562493883854025"), 1798562493883854025) << "older reports";
  EXPECT_FALSE(lock_time_from_text("2026-12-29T17:21:33Z"));
  EXPECT_FALSE(lock_time_from_text("soon"));
}

TEST(EvidenceCollect, WalksNeverFollowLinksOutOfTheGitDirectory) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  testing::TempDir outside;
  testing::write_file(outside / "x.lock", "");
  testing::write_file(outside / "main", std::string(40, 'a') + "\n");
  fs::create_directory_symlink(outside.path(), repo / ".git/refs/outside");
  const RepositoryEvidence e = collect_in(repo.root());
  EXPECT_TRUE(e.lock_files.empty());
  EXPECT_FALSE(has_ref(e, "refs/outside/main"));
}

// The walks name each file by its path below the folder they walk, at any depth.
TEST(EvidenceCollect, WalksNameFilesBelowTheirFolder) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  testing::write_file(repo / ".git/refs/heads/deep/er/x.lock", "");
  testing::write_file(repo / ".git/refs/heads/deep/er/branch", std::string(39, 'b') + "\n");
  const RepositoryEvidence e = collect_in(repo.root());
  ASSERT_EQ(e.lock_files.size(), 1u);
  EXPECT_EQ(e.lock_files[0].path, "refs/heads/deep/er/x.lock");
  const auto branch = std::find_if(e.refs.begin(), e.refs.end(),
                                   [](const RefEvidence& r) { return r.name == "refs/heads/deep/er/branch"; });
  ASSERT_NE(branch, e.refs.end());
  EXPECT_EQ(branch->value, std::string(39, 'b'));
  EXPECT_TRUE(branch->malformed);
}

TEST(EvidenceCollect, UpstreamsAreTheOnesGitDerives) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.git({"branch", "local-tracking"});
  repo.git({"config", "branch.local-tracking.remote", "."});
  repo.git({"config", "branch.local-tracking.merge", "refs/heads/main"});
  repo.git({"branch", "orphaned"});
  repo.git({"config", "branch.orphaned.remote", "gone"});
  repo.git({"config", "branch.orphaned.merge", "refs/heads/main"});
  repo.git({"config", "branch.half.remote", "origin"});
  RepositoryEvidence e = collect_in(repo.root());
  std::sort(e.upstreams.begin(), e.upstreams.end(),
            [](const auto& a, const auto& b) { return a.branch_ref < b.branch_ref; });
  EXPECT_EQ(e.upstreams, (std::vector<UpstreamEvidence>{
                             {"refs/heads/local-tracking", "refs/heads/main", true},
                             {"refs/heads/orphaned", "refs/remotes/gone/main", false}}));
}

TEST(EvidenceCollect, RemotesConfigurationAndSubmodules) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.git({"remote", "add", "origin", "https://user:secret@example.com/r.git"});
  repo.git({"remote", "set-url", "--push", "origin", "ssh://example.com/push.git"});
  repo.git({"config", "core.fsmonitor", "/no/such/monitor"});
  repo.write(".gitmodules", "[submodule \"s\"]\n\turl = ext::sh -c touch% /tmp/x\n");
  const RepositoryEvidence e = collect_in(repo.root());
  ASSERT_EQ(e.remotes.size(), 2u);
  EXPECT_EQ(e.remotes[0].name, "origin");
  EXPECT_EQ(e.remotes[0].url.find("secret"), std::string::npos) << e.remotes[0].url;
  EXPECT_EQ(e.remotes[1].url, "ssh://example.com/push.git");
  // A program-running value is shown by its program's name only.
  EXPECT_EQ(e.config_commands, (std::vector<ConfigCommandEntry>{{"core.fsmonitor", "monitor"}}));
  EXPECT_TRUE(e.gitmodules_present);
  EXPECT_EQ(e.submodule_issues.size(), 2u);
}

TEST(EvidenceCollect, LinkedWorktreesAndTheirRegistrations) {
  GitRepo main;
  main.commit("one", "a.txt", "a\n");
  testing::TempDir place;
  const fs::path linked = place / "linked";
  const fs::path broken = place / "broken";
  const fs::path moved = place / "moved";
  main.git({"worktree", "add", "-q", linked.string()});
  main.git({"worktree", "add", "-q", broken.string()});
  main.git({"worktree", "add", "-q", moved.string()});
  fs::remove(broken / ".git");
  // Moved away: Git lists it as prunable, and its registration adds nothing.
  fs::rename(moved, place / "elsewhere");

  // An LFS pointer whose object lies in the common Git directory, and one whose does not.
  const std::string present(64, 'a'), missing(64, 'b');
  auto pointer = [](const std::string& oid) {
    return "version https://git-lfs.github.com/spec/v1\noid sha256:" + oid + "\nsize 3\n";
  };
  testing::write_file(linked / "present.bin", pointer(present));
  testing::write_file(linked / "missing.bin", pointer(missing));
  testing::write_file(linked / "bad.bin", pointer(present.substr(1)));
  testing::write_file(main / ".git/lfs/objects/aa/aa" / present, "abc");

  const RepositoryEvidence e = collect_in(linked);
  EXPECT_EQ(e.layout, "worktree-link");
  ASSERT_EQ(e.worktrees.size(), 4u);
  EXPECT_TRUE(e.worktrees[0].is_main);
  EXPECT_EQ(std::count_if(e.worktrees.begin(), e.worktrees.end(), [](const WorktreeEvidence& w) { return !w.exists; }), 1);
  const auto moved_entry = std::find_if(e.worktrees.begin(), e.worktrees.end(), [&](const WorktreeEvidence& w) {
    return fs::path(w.path).filename() == "moved";
  });
  ASSERT_NE(moved_entry, e.worktrees.end());
  EXPECT_TRUE(moved_entry->prunable);
  EXPECT_FALSE(moved_entry->admin_link_broken);
  const auto broken_entry = std::find_if(e.worktrees.begin(), e.worktrees.end(), [&](const WorktreeEvidence& w) {
    return fs::path(w.path).filename() == "broken";
  });
  ASSERT_NE(broken_entry, e.worktrees.end());
  EXPECT_TRUE(broken_entry->admin_link_broken);
  if (e.lfs_available) {
    auto issues = e.lfs_issues;
    std::sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(issues, (std::vector<LfsPointerIssue>{{"bad.bin", "malformed-pointer"},
                                                    {"missing.bin", "missing-object"}}));
  } else {
    ADD_FAILURE() << "git lfs env did not answer; scripts/bootstrap installs git-lfs";
  }
}

}  // namespace
}  // namespace vnt::repair_engine::evidence
