// A repository's own configuration and the user's settings must not reach read-only runs:
// no program chosen by the repository starts, and parsed output stays plain.
#include <sys/stat.h>

#include <sstream>

#include <gmock/gmock.h>

#include "vantorel/git-native-adapter/cli.h"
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
  const fs::path log = tools / "calls";
  write_script(tools / "git", "echo \"$*\" >> '" + log.string() + "'\nexec git \"$@\"\n");
  GitContext ctx{tools / "git", repo.root(), false};
  auto count_reads = [&] {
    int reads = 0;
    std::istringstream lines(vnt::testing::read_file(log));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("config --list")) ++reads;
    return reads;
  };
  for (int i = 0; i < 3; ++i) {
    auto out = run_git_checked(ctx, {"status", "--porcelain=v2"});
    ASSERT_OK(out);
  }
  EXPECT_EQ(count_reads(), 1);
  repo.git({"config", "core.abbrev", "12"});
  auto out = run_git_checked(ctx, {"log", "-1", "--format=%h"});
  ASSERT_OK(out);
  EXPECT_EQ(count_reads(), 2);
  EXPECT_EQ(out->stdout_bytes.size(), 13u) << "the run itself still honours the repository";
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

}  // namespace
}  // namespace vnt::git
