// A repository's own configuration and the user's settings must not reach read-only runs:
// no program chosen by the repository starts, and parsed output stays plain.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "cli/cli.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

void write_script(const fs::path& path, const std::string& body) {
  vnt::testing::write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// A "git" in `tools` that logs its arguments to `tools`/calls, runs the shell `case` branches
// `cases` (e.g. "*rev-parse*) sleep 1 ;;") and then the real git.
fs::path logging_git(const TempDir& tools, std::string_view cases = "") {
  write_script(tools / "git", "echo \"$*\" >> '" + (tools / "calls").string() + "'\ncase \"$*\" in " +
                                  std::string(cases) + " esac\nexec git \"$@\"\n");
  return tools / "git";
}

// How many runs logged by logging_git read the configuration.
int logged_config_reads(const TempDir& tools) {
  int reads = 0;
  std::istringstream lines(vnt::testing::read_file(tools / "calls"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("config --list") != std::string::npos) ++reads;
  return reads;
}

// A repository whose .git/config names a program for `filter.x` (used by *.txt) and for
// gpg.program; both programs leave a marker when they run.
struct HostileRepo {
  TempDir tools;
  GitRepo repo;
  fs::path marker = tools / "marker";
  HostileRepo() {
    write_script(tools / "filter.sh", "echo filter >> '" + marker.string() + "'\ncat\n");
    write_script(tools / "gpg.sh", "echo gpg >> '" + marker.string() + "'\nexit 1\n");
    repo.commit("attributes", ".gitattributes", "*.txt filter=x\n");
    repo.commit("first", "a.txt", "one\n");
    repo.git({"config", "filter.x.clean", (tools / "filter.sh").string()});
    repo.git({"config", "filter.x.smudge", (tools / "filter.sh").string()});
    repo.git({"config", "filter.x.required", "true"});
    repo.git({"config", "gpg.program", (tools / "gpg.sh").string()});
    // Same size, new content: Git must read the file (through the filter) to see the change.
    repo.write("a.txt", "two\n");
  }
  bool marked() const { return fs::exists(marker); }
};

TEST(CliRepoConfig, RepositoryFilterDriversDoNotRunInReadOnlyRuns) {
  HostileRepo h;
  GitContext ctx{"git", h.repo.root(), false};
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"status", {"status", "--porcelain=v2"}},
      {"diff", {"diff"}},
      {"diff-files", {"diff-files", "-p"}},
      {"hash-object", {"hash-object", "a.txt"}},
  };
  for (const Case& c : cases) {
    auto out = run_git_checked(ctx, c.args);
    ASSERT_OK(out) << c.name;
    EXPECT_FALSE(h.marked()) << c.name << " ran the repository's filter";
  }
  // The same command outside the runner does run it: the set-up really reaches the filter.
  h.repo.git({"diff"});
  EXPECT_TRUE(h.marked());
}

// GIT_CONFIG given to a run (as the LFS listing does, to keep Git LFS's own write out of the
// repository) redirects `git config` only: the reading that pins the repository's programs
// still reads the repository's configuration, so its filter stays off.
TEST(CliRepoConfig, AConfigFileForGitConfigHidesNothingFromTheReading) {
  HostileRepo h;
  GitContext ctx{"git", h.repo.root(), false};
  TempDir scratch;
  RunOptions options;
  options.env = {{"GIT_CONFIG", (scratch / "config").string()}};
  auto out = run_git(ctx, {"diff"}, options);
  ASSERT_OK(out);
  EXPECT_FALSE(h.marked()) << "the repository's filter ran";
}

// A commit carrying a signature makes `log --format=%G?` start the signature program.
TEST(CliRepoConfig, RepositorySignatureProgramDoesNotRun) {
  HostileRepo h;
  const std::string tree = h.repo.git({"rev-parse", "HEAD^{tree}"});
  const std::string commit_text =
      "tree " + tree.substr(0, tree.size() - 1) +
      "\nauthor A <a@x> 1700000000 +0000\ncommitter A <a@x> 1700000000 +0000\n"
      "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n\nsigned\n";
  std::string signed_id = h.repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, commit_text);
  signed_id.pop_back();

  auto out = run_git_unchecked({"git", h.repo.root(), false},
                               {"log", "-1", "--format=%G?", signed_id});
  ASSERT_OK(out);
  EXPECT_FALSE(h.marked());
  h.repo.git_result({"log", "-1", "--format=%G?", signed_id});
  EXPECT_TRUE(h.marked());
}

TEST(CliRepoConfig, ChangedLocalConfigurationIsSeenByTheNextRun) {
  GitRepo repo;
  TempDir tools;
  const fs::path marker = tools / "marker";
  write_script(tools / "filter.sh", "echo filter >> '" + marker.string() + "'\ncat\n");
  repo.commit("attributes", ".gitattributes", "*.txt filter=x\n");
  repo.commit("first", "a.txt", "one\n");
  repo.write("a.txt", "two\n");
  GitContext ctx{"git", repo.root(), false};
  auto before = run_git_checked(ctx, {"diff"});
  ASSERT_OK(before);
  repo.git({"config", "filter.x.clean", (tools / "filter.sh").string()});
  auto after = run_git_checked(ctx, {"diff"});
  ASSERT_OK(after);
  EXPECT_FALSE(fs::exists(marker));
}

// The local configuration is read once, not once per run, until its file changes.
TEST(CliRepoConfig, ConfigurationIsReadOncePerChange) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  TempDir tools;
  GitContext ctx{logging_git(tools), repo.root(), false};
  auto count_reads = [&] { return logged_config_reads(tools); };
  for (int i = 0; i < 3; ++i) {
    auto out = run_git_checked(ctx, {"status", "--porcelain=v2"});
    ASSERT_OK(out);
  }
  EXPECT_EQ(count_reads(), 1);
  // A run's own output settings share the answer; a setting that may move the repository
  // does not.
  for (const char* setting : {"diff.autoRefreshIndex=false", "Color.ui=never"}) {
    auto out = run_git_checked(ctx, {"-c", setting, "diff", "--numstat"});
    ASSERT_OK(out);
    EXPECT_EQ(count_reads(), 1) << setting;
  }
  auto moved = run_git_checked(ctx, {"-c", "core.bare=false", "status", "--porcelain=v2"});
  ASSERT_OK(moved);
  EXPECT_EQ(count_reads(), 2);
  repo.git({"config", "pretty.own", "%h-own"});
  auto out = run_git_checked(ctx, {"log", "-1", "--format=own"});
  ASSERT_OK(out);
  EXPECT_EQ(count_reads(), 3);
  EXPECT_EQ(out->stdout_bytes.size(), 12u) << "the run itself still honours the repository";
}

// Runs that start together on a repository not read yet (the reads of one request) wait for
// one reading of its configuration instead of each asking Git the same.
TEST(CliRepoConfig, RunsStartedTogetherShareOneReading) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  TempDir tools;
  // The reading is slowed so that every run arrives while it is under way.
  GitContext ctx{logging_git(tools, "*'config --list'*) sleep 0.3 ;;"), repo.root(), false};
  constexpr int kRuns = 6;
  std::latch start(kRuns);
  std::vector<std::optional<Result<GitOutput>>> answers(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[static_cast<std::size_t>(i)].emplace(run_git_checked(ctx, {"rev-parse", "HEAD"}));
    });
  for (std::thread& run : runs) run.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    ASSERT_OK(*answer);
  }
  EXPECT_EQ(logged_config_reads(tools), 1);
}

TEST(CliRepoConfig, UsersOwnFilterDriverReplacesTheRepositorys) {
  HostileRepo h;
  TempDir home;
  const fs::path own_marker = home / "own-marker";
  write_script(home / "own-filter.sh", "echo own >> '" + own_marker.string() + "'\ncat\n");
  vnt::testing::write_file(home / ".gitconfig",
                           "[filter \"x\"]\n\tclean = " + (home / "own-filter.sh").string() + "\n");
  RunOptions options;
  options.env = {{"HOME", home.path().string()}};
  auto out = run_git({"git", h.repo.root(), false}, {"diff"}, options);
  ASSERT_OK(out);
  EXPECT_FALSE(h.marked());
  EXPECT_TRUE(fs::exists(own_marker));
}

TEST(CliRepoConfig, GitLfsRepositoryStillReadsClean) {
  GitRepo repo;
  // Only the filter configuration: LFS's hooks would slow every commit down.
  if (repo.git_result({"lfs", "install", "--local", "--skip-repo"}).exit_code != 0)
    GTEST_SKIP() << "git-lfs missing";
  repo.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  repo.git({"add", ".gitattributes"});
  repo.commit("media", "big.bin", std::string(1000, 'z'));
  // Rewriting the file makes Git read it again through the filter.
  repo.write("big.bin", std::string(1000, 'z'));
  GitContext ctx{"git", repo.root(), false};
  // Only the repository's own configuration names the LFS filter here.
  RunOptions options;
  options.env = {{"GIT_CONFIG_NOSYSTEM", "1"}};
  auto status = run_git(ctx, {"status", "--porcelain=v2"}, options);
  ASSERT_OK(status);
  EXPECT_EQ(status->stdout_bytes, "");
  auto diff = run_git(ctx, {"diff", "--name-only"}, options);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->stdout_bytes, "");
}

TEST(CliRepoConfig, UsersSettingsDoNotChangeParsedOutput) {
  GitRepo repo;
  repo.commit("top", "top.txt", "one\n");
  repo.commit("inner", "sub/inner.txt", "one\n");
  repo.commit("accent", "\xC3\xA9.txt", "one\n");
  repo.write("top.txt", "two\n");
  repo.write("sub/inner.txt", "two\n");
  TempDir home;
  vnt::testing::write_file(home / ".gitconfig",
                           "[color]\n\tui = always\n[log]\n\tshowSignature = true\n"
                           "[diff]\n\trelative = true\n[core]\n\tquotePath = false\n");
  GitContext ctx{"git", repo.root() / "sub", false};
  RunOptions options;
  options.env = {{"HOME", home.path().string()}};
  // The test's HOME really changes what plain Git prints.
  auto plain = vnt::testing::run_process({"git", "diff", "--name-only"}, repo.root() / "sub",
                                         {{"HOME", home.path().string()}});
  ASSERT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out, "inner.txt\n");

  auto names = run_git(ctx, {"diff", "--name-only", "-z"}, options);
  ASSERT_OK(names);
  EXPECT_EQ(names->stdout_bytes, std::string("sub/inner.txt\0top.txt\0", 22));
  auto patch = run_git(ctx, {"diff"}, options);
  ASSERT_OK(patch);
  EXPECT_THAT(patch->stdout_bytes, HasSubstr("diff --git a/sub/inner.txt b/sub/inner.txt\n"));
  EXPECT_THAT(patch->stdout_bytes, Not(HasSubstr("\x1b[")));
  auto log = run_git(ctx, {"log", "--format=%s%x1f", "-3"}, options);
  ASSERT_OK(log);
  EXPECT_EQ(log->stdout_bytes, "accent\x1f\ninner\x1f\ntop\x1f\n");
}

// Repositories built to attack the protection: whatever the repository does, a read-only run
// either keeps its programs out or does not run at all, and keeps its deadline.

// A program that leaves a marker when anything runs it as a filter.
struct Marker {
  TempDir tools;
  fs::path file = tools / "marker";
  fs::path filter = tools / "filter.sh";
  Marker() { write_script(filter, "echo ran >> '" + file.string() + "'\ncat\n"); }
  bool set() const { return fs::exists(file); }
};

// A repository with a committed a.txt whose working copy differs at the same size, so that
// Git reads it again (through the filter that .gitattributes gives *.txt).
void make_dirty_repo(GitRepo& repo, std::string_view driver) {
  repo.commit("attributes", ".gitattributes", "*.txt filter=" + std::string(driver) + "\n");
  repo.commit("first", "a.txt", "one\n");
  repo.write("a.txt", "two\n");
}

// Appends `text` to the repository's .git/config.
void append_config(GitRepo& repo, const std::string& text) {
  vnt::testing::write_file(repo / ".git/config",
                           vnt::testing::read_file(repo / ".git/config") + text);
}

void make_fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// A configuration file that Git would wait on (a FIFO) or could not read (a folder) is
// refused as what it is, before Git is asked anything about the repository.
TEST(CliHostileRepo, UnreadableConfigurationRefusesTheRun) {
  struct Case {
    const char* name;
    std::function<void(GitRepo&, const Marker&)> spoil;
    // What the refusal says; nothing where Git's own answer is what refuses.
    const char* reason;
  };
  const Case cases[] = {
      {"config listing over 1 MiB",
       [](GitRepo& repo, const Marker& m) {
         repo.git({"config", "filter.x.clean", m.filter.string()});
         std::string padding = "[pad]\n";
         for (int i = 0; i < 20000; ++i) padding += "\tv = " + std::string(60, 'p') + "\n";
         append_config(repo, padding);
       },
       nullptr},
      {"FIFO as .git/config", [](GitRepo& repo, const Marker&) { make_fifo(repo / ".git/config"); },
       "/.git/config' is a FIFO"},
      {"FIFO as an included file",
       [](GitRepo& repo, const Marker&) {
         make_fifo(repo / ".git/included");
         append_config(repo, "[include]\n\tpath = included\n");
       },
       "/.git/included' is a FIFO"},
      {"FIFO included from an included file",
       [](GitRepo& repo, const Marker& m) {
         make_fifo(m.tools / "deeper");
         vnt::testing::write_file(repo / ".git/first",
                                  "[include]\n\tpath = \"" + (m.tools / "deeper").string() + "\"\n");
         append_config(repo, "[Include] path = first ; the rest of the chain\n");
       },
       "/deeper' is a FIFO"},
      {"FIFO as config.worktree",
       [](GitRepo& repo, const Marker&) {
         repo.git({"config", "extensions.worktreeConfig", "true"});
         make_fifo(repo / ".git/config.worktree");
       },
       "/.git/config.worktree' is a FIFO"},
      {"folder as an included file",
       [](GitRepo& repo, const Marker&) {
         fs::create_directory(repo / ".git/folder");
         append_config(repo, "[include]\n\tpath = folder\n");
       },
       "/.git/folder' is a folder"},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    Marker marker;
    make_dirty_repo(repo, "x");
    c.spoil(repo, marker);
    auto out = run_git_checked({"git", repo.root(), false}, {"diff"});
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003") << c.name;
    EXPECT_THAT(out.error().what_happened, HasSubstr("configuration could not be read")) << c.name;
    // Refused before it started: no exit status is reported for it.
    EXPECT_THAT(out.error().what_happened, HasSubstr("` was not run: ")) << c.name;
    EXPECT_THAT(out.error().what_happened, Not(HasSubstr("exited with"))) << c.name;
    if (c.reason) {
      EXPECT_THAT(out.error().what_happened, HasSubstr(c.reason)) << c.name;
    }
    EXPECT_FALSE(out.error().what_remains_safe.empty()) << c.name;
    EXPECT_FALSE(out.error().recommended_action.empty()) << c.name;
    EXPECT_FALSE(marker.set()) << c.name << ": the repository's filter ran";
    if (!c.reason) continue;
    // A file Git would wait on holds every run that reads the configuration, guarded or
    // not: each is refused before any Git child starts.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status", "--porcelain=v2"}, {"remote", "-v"},
          {"symbolic-ref", "HEAD"}, {"config", "--get", "core.bare"}}) {
      TempDir tools;
      auto refused = run_git_checked({logging_git(tools), repo.root(), false}, args);
      ASSERT_FALSE(refused) << c.name << ": " << args.front();
      EXPECT_THAT(refused.error().what_happened, HasSubstr(c.reason)) << c.name << ": " << args.front();
      EXPECT_FALSE(fs::exists(tools / "calls")) << c.name << ": " << args.front() << " started Git";
    }
  }
}

// Git repeats a value it refuses; the guard's refusal carries it redacted as every other
// standard error is.
TEST(CliHostileRepo, ARefusedValueReachesTheRefusalRedacted) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  repo.git({"config", "core.bare", "https://bob:SECRET-TOKEN@host/r.git"});
  auto out = run_git_checked({"git", repo.root(), false}, {"status", "--porcelain=v2"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(out.error().what_happened, HasSubstr("bad boolean config value 'https://host/r.git'"));
  EXPECT_THAT(out.error().fmt_display() + out.error().what_happened, Not(HasSubstr("SECRET-TOKEN")));
  EXPECT_THAT(out.error().what_happened, Not(HasSubstr("bob")));
}

// Files Git does not read, or reads without waiting, do not refuse the run: a FIFO as
// config.worktree while worktree configuration is off, the null device as an include, a FIFO
// under a condition that does not hold, an included file that does not exist.
TEST(CliHostileRepo, ConfigurationFilesGitDoesNotWaitOnLetTheRunGoAhead) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  make_fifo(repo / ".git/config.worktree");
  make_fifo(repo / ".git/conditional");
  append_config(repo, "[include]\n\tpath = /dev/null\n\tpath = missing\n"
                      "[includeIf \"onbranch:never\"]\n\tpath = conditional\n");
  auto out = run_git_checked({"git", repo.root(), false}, {"status", "--porcelain=v2"});
  ASSERT_OK(out);
  EXPECT_EQ(out->stdout_bytes, "");
}

// A FIFO that only Git can tell it will open (an include under a condition that holds) holds
// Git's own reading until the guard's time limit, and the run is refused all the same.
TEST(CliHostileRepo, ConfigurationGitDoesNotFinishReadingRefusesTheRun) {
  GitRepo repo;
  Marker marker;
  make_dirty_repo(repo, "x");
  make_fifo(repo / ".git/conditional");
  append_config(repo, "[includeIf \"onbranch:main\"]\n\tpath = conditional\n");
  auto out = run_git_checked({"git", repo.root(), false}, {"diff"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(out.error().what_happened, HasSubstr("` was not run: "));
  EXPECT_THAT(out.error().what_happened, HasSubstr(" did not answer within 10 seconds)"));
  EXPECT_FALSE(marker.set());
}

// A cancel reaches the configuration read: a probe that would never answer ends with the
// run's cancellation, and the run itself never starts.
TEST(CliHostileRepo, ACancelEndsTheConfigurationRead) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  TempDir tools;
  const fs::path git = logging_git(tools, "*rev-parse*) exec sleep 600;;");
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Once the probe is under way (or, should it never start, after a while all the same).
    for (int i = 0; i < 2000 && !fs::exists(tools / "calls"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel = true;
  });
  auto out = run_git_streaming({git, repo.root(), false}, {"fetch", "origin"},
                               std::chrono::seconds(600), {}, &cancel, [](const std::string&) {});
  canceller.join();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-OPERATION-0010") << out.error().what_happened;
  EXPECT_THAT(out.error().what_happened, HasSubstr("git fetch origin"));
  EXPECT_THAT(vnt::testing::read_file(tools / "calls"), Not(HasSubstr("\nfetch")));
  EXPECT_THAT(vnt::testing::read_file(tools / "calls"), Not(::testing::StartsWith("fetch")));
}

// The configuration read takes its time from the run: once the deadline has passed during
// it, the run itself never starts.
TEST(CliHostileRepo, ConfigurationReadKeepsTheRunsDeadline) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  TempDir tools;
  const fs::path git = logging_git(tools, "*rev-parse*) exec sleep 600;;");
  RunOptions options;
  options.deadline = std::chrono::seconds(1);
  auto out = run_git({git, repo.root(), false}, {"status", "--porcelain=v2"}, options);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_THAT(vnt::testing::read_file(tools / "calls"), Not(HasSubstr("status --porcelain=v2")));

  options.deadline = Deadline::zero();
  auto none = run_git({tools / "git", repo.root(), false}, {"status"}, options);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-GIT-RUNTIME-0004");
}

TEST(CliHostileRepo, IncludeActivatedByABranchSwitchIsSeen) {
  GitRepo repo;
  Marker marker;
  make_dirty_repo(repo, "x");
  vnt::testing::write_file(repo / ".git/evil.config",
                           "[filter \"x\"]\n\tclean = " + marker.filter.string() + "\n");
  repo.git({"config", "includeIf.onbranch:evil.path", "evil.config"});
  GitContext ctx{"git", repo.root(), false};
  auto before = run_git_checked(ctx, {"diff"});
  ASSERT_OK(before);
  repo.git({"switch", "-q", "-c", "evil"});
  auto after = run_git_checked(ctx, {"diff"});
  ASSERT_OK(after);
  EXPECT_FALSE(marker.set());
  // Plain Git on the new branch does run it: the include really became active.
  repo.git({"diff"});
  EXPECT_TRUE(marker.set());
}

// A submodule's own filter runs in the Git child that the superproject's status starts.
TEST(CliHostileRepo, SubmoduleFilterDoesNotRun) {
  struct Case {
    const char* name;
    bool absorbed;
  };
  for (const Case c : {Case{"absorbed", true}, Case{"own .git folder", false}}) {
    GitRepo inner;
    Marker marker;
    make_dirty_repo(inner, "y");
    inner.git({"checkout", "-q", "--", "a.txt"});
    GitRepo top;
    top.commit("first", "top.txt", "top\n");
    if (c.absorbed) {
      top.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
               inner.root().string(), "sub"});
    } else {
      // A repository that arrived whole: the submodule keeps its Git folder in place.
      fs::copy(inner.root(), top / "sub", fs::copy_options::recursive);
      top.git({"add", "sub"});
      vnt::testing::write_file(top / ".gitmodules",
                               "[submodule \"sub\"]\n\tpath = sub\n\turl = ./sub\n");
      top.git({"add", ".gitmodules"});
    }
    top.commit_staged("add sub");
    const GitRepo sub = GitRepo::adopt(top / "sub");
    sub.git({"config", "filter.y.clean", marker.filter.string()});
    sub.write("a.txt", "two\n");

    GitContext ctx{"git", top.root(), false};
    auto status = run_git_checked(ctx, {"status", "--porcelain=v2"});
    ASSERT_OK(status) << c.name;
    EXPECT_THAT(status->stdout_bytes, HasSubstr(" sub\n")) << c.name;
    auto diff = run_git_checked(ctx, {"diff"});
    ASSERT_OK(diff) << c.name;
    EXPECT_FALSE(marker.set()) << c.name << ": the submodule's filter ran";
    top.git({"status", "--porcelain=v2"});
    EXPECT_TRUE(marker.set()) << c.name << ": plain Git enters the submodule";
  }
}

TEST(CliHostileRepo, FolderOutsideAnyRepositoryStillRuns) {
  TempDir dir;
  auto out = run_git_unchecked({"git", dir.path(), false}, {"status"});
  ASSERT_OK(out);
  EXPECT_EQ(out->exit_code, 128);
  EXPECT_THAT(out->stderr_text, HasSubstr("not a git repository"));
}

TEST(CliHostileRepo, ArgumentWithNulByteIsRefusedBeforeGitStarts) {
  GitRepo repo;
  repo.commit("first", "a/b.txt", "one\n");
  repo.write("a/b.txt", "two\n");
  GitContext ctx{"git", repo.root(), false};
  auto out = run_git_checked(ctx, {"diff", "--", std::string("a/b.txt\0junk", 12)});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-OPERATION-0002");
  RunOptions options;
  options.env = {{"GIT_NAME", std::string("x\0y", 3)}};
  auto env = run_git(ctx, {"status"}, options);
  ASSERT_FALSE(env);
  EXPECT_EQ(env.error().code, "VNT-OPERATION-0002");
}

}  // namespace
}  // namespace vnt::git
