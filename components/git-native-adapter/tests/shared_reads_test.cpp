// Reads that ask Git the same question inside one ReadSharing scope share one child; nothing
// outlives the scope, and only whole-output read-only runs take part.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/shared_reads.h"
#include "cli/cli.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

// The real git, each start logged by its arguments; a status takes 300 ms, so that two
// readers started together are both waiting for it.
class LoggingGit {
 public:
  // `status_exit`, when given, is what every status exits with instead of Git's answer.
  explicit LoggingGit(std::string status_exit = "") {
    const std::string fail = status_exit.empty() ? "" : " echo refused >&2; exit " + status_exit + ";";
    vnt::testing::write_file(program(), "#!/bin/sh\necho \"$*\" >> '" + log().string() +
                                            "'\ncase \"$1\" in status) sleep 0.3;" + fail +
                                            "; esac\nexec git \"$@\"\n");
    ::chmod(program().c_str(), 0755);
  }
  fs::path program() const { return dir_.path() / "git"; }
  std::vector<std::string> starts() const {
    std::ifstream in(log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  fs::path log() const { return dir_.path() / "starts"; }
  TempDir dir_;
};

TEST(SharedReads, OneChildAnswersTheSameQuestionWithinTheScopeOnly) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write("a.txt", "changed\n");
  LoggingGit git;
  const GitContext plain{git.program(), repo.root(), false};

  GitContext copied;
  {
    const ReadSharing sharing(plain);
    const GitContext& ctx = sharing.context();
    Result<GitOutput> first = Result<GitOutput>(GitOutput{});
    std::thread beside([&] { first = ops::status_porcelain_v2(ctx, false); });
    auto second = ops::status_porcelain_v2(ctx, false);
    beside.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->stdout_bytes, second->stdout_bytes);
    EXPECT_THAT(first->stdout_bytes, ::testing::HasSubstr("a.txt"));
    // One after the other within the scope, and with other arguments.
    ASSERT_TRUE(ops::git_common_dir_text(ctx));
    ASSERT_TRUE(ops::git_common_dir_text(ctx));
    ASSERT_TRUE(ops::status_porcelain_v2(ctx, true));
    // write-tree writes an object of its caller's own index: never shared.
    ASSERT_TRUE(ops::write_index_snapshot_tree(ctx));
    ASSERT_TRUE(ops::write_index_snapshot_tree(ctx));
    copied = ctx;
  }
  const std::vector<std::string> in_scope = git.starts();
  EXPECT_EQ(std::count(in_scope.begin(), in_scope.end(),
                       "status --porcelain=v2 --untracked-files=all -z"),
            1);
  EXPECT_EQ(std::count(in_scope.begin(), in_scope.end(),
                       "status --porcelain=v2 --branch --untracked-files=all -z"),
            1);
  EXPECT_EQ(std::count(in_scope.begin(), in_scope.end(), "rev-parse --git-common-dir"), 1);
  EXPECT_EQ(std::count(in_scope.begin(), in_scope.end(), "write-tree"), 2);

  // A context copied out of the scope asks Git again: the change made since is seen.
  repo.write("b.txt", "new\n");
  auto later = ops::status_porcelain_v2(copied, false);
  ASSERT_TRUE(later);
  EXPECT_THAT(later->stdout_bytes, ::testing::HasSubstr("b.txt"));
  const std::vector<std::string> all = git.starts();
  EXPECT_EQ(std::count(all.begin(), all.end(), "status --porcelain=v2 --untracked-files=all -z"), 2);
}

TEST(SharedReads, AFailureIsEveryAskersAnswer) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  LoggingGit git("3");
  const ReadSharing sharing(GitContext{git.program(), repo.root(), false});
  auto first = ops::status_porcelain_v2(sharing.context(), false);
  auto second = ops::status_porcelain_v2(sharing.context(), false);
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_THAT(first.error().what_happened, ::testing::HasSubstr("refused"));
  EXPECT_EQ(first.error().what_happened, second.error().what_happened);
  const std::vector<std::string> starts = git.starts();
  EXPECT_EQ(std::count(starts.begin(), starts.end(), "status --porcelain=v2 --untracked-files=all -z"), 1);
}

// The status capture reads twice to see that nothing moved in between; within a scope its
// second reading must still be Git's own, or the check would compare one answer with itself.
TEST(SharedReads, TheStatusCapturesTwoReadingsAreNeverShared) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write("a.txt", "changed\n");
  LoggingGit git;
  const ReadSharing sharing(GitContext{git.program(), repo.root(), false});
  auto captured = ops::capture_status(sharing.context());
  ASSERT_OK(captured);
  EXPECT_EQ(captured->unstaged.size(), 1u);
  const std::vector<std::string> starts = git.starts();
  EXPECT_EQ(std::count_if(starts.begin(), starts.end(),
                          [](const std::string& start) { return start.starts_with("status "); }),
            2);
}

// Where HEAD points is asked by the plan and by the policy check at the same moment; the form
// of "symbolic-ref" that moves or deletes a ref never takes part.
TEST(SharedReads, OnlyTheReadingFormOfSymbolicRefIsShared) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  LoggingGit git;
  {
    const ReadSharing sharing(GitContext{git.program(), repo.root(), false});
    auto first = ops::current_branch(sharing.context());
    auto second = ops::current_branch(sharing.context());
    ASSERT_OK(first);
    ASSERT_OK(second);
    EXPECT_EQ(*first, *second);
    auto third = ops::head_symbolic_ref(sharing.context());
    auto fourth = ops::head_symbolic_ref(sharing.context());
    ASSERT_OK(third);
    ASSERT_OK(fourth);
  }
  const std::vector<std::string> starts = git.starts();
  EXPECT_EQ(std::count(starts.begin(), starts.end(), "symbolic-ref --quiet --short HEAD"), 1);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), "symbolic-ref --quiet HEAD"), 1);

  struct Case {
    std::vector<std::string> args;
    bool shared;
  };
  const std::vector<Case> cases = {
      {{"symbolic-ref", "--quiet", "--short", "HEAD"}, true},
      {{"symbolic-ref", "-q", "HEAD"}, true},
      {{"symbolic-ref", "HEAD", "refs/heads/other"}, false},
      {{"symbolic-ref", "-m", "moved", "HEAD", "refs/heads/other"}, false},
      {{"symbolic-ref", "--delete", "HEAD"}, false},
      {{"symbolic-ref", "-d", "HEAD"}, false},
      {{"symbolic-ref"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::is_shareable_read(c.args, RunOptions{}), c.shared)
        << ::testing::PrintToString(c.args);
}

// The plan resolves HEAD behind the end-of-options marker and the snapshot without it: the
// same question, one child. The marker still counts where an argument after it is an option.
TEST(SharedReads, RevParseAsksTheSameWithOrWithoutTheEndOfOptionsMarker) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  LoggingGit git;
  {
    const ReadSharing sharing(GitContext{git.program(), repo.root(), false});
    auto marked = ops::resolve_revision(sharing.context(), "HEAD");
    auto plain = ops::resolve_head(sharing.context());
    ASSERT_OK(marked);
    ASSERT_OK(plain);
    ASSERT_TRUE(marked->has_value());
    EXPECT_EQ(*marked, *plain);
  }
  const std::vector<std::string> starts = git.starts();
  EXPECT_EQ(std::count_if(starts.begin(), starts.end(),
                          [](const std::string& start) {
                            return start.starts_with("rev-parse --verify");
                          }),
            1);

  const GitContext ctx{git.program(), repo.root(), false};
  auto key = [&ctx](std::vector<std::string> args) {
    return detail::shared_read_key(ctx, args, RunOptions{});
  };
  EXPECT_EQ(key({"rev-parse", "--verify", "--end-of-options", "HEAD"}),
            key({"rev-parse", "--verify", "HEAD"}));
  EXPECT_NE(key({"rev-parse", "--verify", "--end-of-options", "-x"}),
            key({"rev-parse", "--verify", "-x"}));
  EXPECT_NE(key({"rev-parse", "--end-of-options", "--verify", "HEAD"}),
            key({"rev-parse", "--verify", "HEAD"}));
  EXPECT_NE(key({"log", "--end-of-options", "HEAD"}), key({"log", "HEAD"}));
}

// A scope taken on past work that wrote nothing in the repository keeps the answers of the
// index, HEAD and the refs while the files that tell them are unchanged, never those of the
// working tree; once any of those files changed (the index, HEAD, the branch, the
// configuration), nothing read before serves.
TEST(SharedReads, AResumedScopeKeepsOnlyRepositoryAnswersAndOnlyWhileNothingChanged) {
  struct Case {
    const char* name;
    std::function<void(GitRepo&)> between;
    bool kept;
  } cases[] = {
      {"nothing written", [](GitRepo&) {}, true},
      {"a file edited", [](GitRepo& r) { r.write("a.txt", "edited again\n"); }, true},
      {"the index written", [](GitRepo& r) { r.git({"add", "a.txt"}); }, false},
      {"the branch moved", [](GitRepo& r) { r.git({"commit", "-q", "--allow-empty", "-m", "e"}); },
       false},
      {"HEAD switched", [](GitRepo& r) { r.git({"checkout", "-q", "-b", "other"}); }, false},
      {"the configuration written", [](GitRepo& r) { r.git({"config", "vnt.note", "x"}); }, false},
      {"the refs packed", [](GitRepo& r) { r.git({"pack-refs", "--all"}); }, false},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("one", "a.txt", "a\n");
    repo.write("a.txt", "changed\n");
    LoggingGit git;
    const GitContext plain{git.program(), repo.root(), false};
    ReadSharing sharing(plain, ReadSharing::Resumable{});
    auto head_before = ops::resolve_head(sharing.context());
    auto unmerged_before = run_git_checked(sharing.context(), {"ls-files", "--unmerged", "-z"});
    auto status_before = ops::status_porcelain_v2(sharing.context(), false);
    ASSERT_OK(head_before);
    ASSERT_OK(unmerged_before);
    ASSERT_OK(status_before);
    c.between(repo);
    EXPECT_EQ(sharing.resume_after_unwritten_work(), c.kept) << c.name;
    auto head_after = ops::resolve_head(sharing.context());
    auto unmerged_after = run_git_checked(sharing.context(), {"ls-files", "--unmerged", "-z"});
    auto status_after = ops::status_porcelain_v2(sharing.context(), false);
    ASSERT_OK(head_after);
    ASSERT_OK(unmerged_after);
    ASSERT_OK(status_after);
    const std::vector<std::string> starts = git.starts();
    const long asked_twice = c.kept ? 1 : 2;
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "rev-parse --verify --quiet HEAD"), asked_twice)
        << c.name;
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "ls-files --unmerged -z"), asked_twice)
        << c.name;
    EXPECT_EQ(std::count(starts.begin(), starts.end(),
                         "status --porcelain=v2 --untracked-files=all -z"),
              2)
        << c.name;
  }
}

// Which answers a resumed scope keeps: those that read no file of the working tree.
TEST(SharedReads, OnlyRunsThatReadNoWorkingTreeFileCountAsRepositoryAnswers) {
  struct Case {
    std::vector<std::string> args;
    bool working_tree;
  } cases[] = {
      {{"rev-parse", "--verify", "--quiet", "HEAD"}, false},
      {{"symbolic-ref", "--quiet", "--short", "HEAD"}, false},
      {{"for-each-ref", "--format=%(refname)"}, false},
      {{"ls-files", "--unmerged", "-z"}, false},
      {{"ls-files", "-s", "--", "-odd-name"}, false},
      {{"-c", "core.quotePath=false", "config", "--get", "user.email"}, false},
      {{"ls-files", "--others", "--exclude-standard", "-z"}, true},
      {{"ls-files", "-m"}, true},
      {{"status", "--porcelain=v2"}, true},
      {{"diff", "--name-only"}, true},
      {{"diff-files", "--quiet"}, true},
      {{}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::may_read_working_tree(c.args), c.working_tree)
        << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace vnt::git
