// Repositories built to attack the read-only protection: whatever the repository does, a
// read-only run either keeps its programs out or does not run at all, and keeps its deadline.
#include <sys/stat.h>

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

TEST(CliHostileRepo, UnreadableConfigurationRefusesTheRun) {
  struct Case {
    const char* name;
    std::function<void(GitRepo&, const Marker&)> spoil;
  };
  const Case cases[] = {
      {"config listing over 1 MiB",
       [](GitRepo& repo, const Marker& m) {
         repo.git({"config", "filter.x.clean", m.filter.string()});
         std::string padding = "[pad]\n";
         for (int i = 0; i < 20000; ++i) padding += "\tv = " + std::string(60, 'p') + "\n";
         std::string config = vnt::testing::read_file(repo / ".git/config");
         vnt::testing::write_file(repo / ".git/config", config + padding);
       }},
      {"FIFO as .git/config",
       [](GitRepo& repo, const Marker&) {
         fs::remove(repo / ".git/config");
         ASSERT_EQ(::mkfifo((repo / ".git/config").c_str(), 0644), 0);
       }},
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
    EXPECT_FALSE(marker.set()) << c.name << ": the repository's filter ran";
  }
}

// The configuration read takes its time from the run: once the deadline has passed during
// it, the run itself never starts.
TEST(CliHostileRepo, ConfigurationReadKeepsTheRunsDeadline) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  TempDir tools;
  const fs::path log = tools / "calls";
  write_script(tools / "git", "echo \"$*\" >> '" + log.string() +
                                  "'\ncase \"$*\" in *rev-parse*) exec sleep 600;; esac\n"
                                  "exec git \"$@\"\n");
  RunOptions options;
  options.deadline = std::chrono::seconds(1);
  auto out = run_git({tools / "git", repo.root(), false}, {"status", "--porcelain=v2"}, options);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_THAT(vnt::testing::read_file(log), Not(HasSubstr("status --porcelain=v2")));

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
