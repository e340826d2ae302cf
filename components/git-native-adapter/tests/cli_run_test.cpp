// run_git and its wrappers: output caps, exit codes, deadlines and what is left behind.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "adapter_test_support.h"
#include "cli/cli.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::context_for;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::eventually;
using vnt::testing::process_ended;

TEST(CliRun, OutputCapIsExactAndComesBeforeTheExitCode) {
  struct Case {
    const char* name;
    std::size_t bytes;
    int exit_code;
    bool over_cap;
  };
  const Case cases[] = {
      {"exactly the cap", kOutputCap, 0, false},
      {"one byte over", kOutputCap + 1, 0, true},
      {"one byte over with a failing exit", kOutputCap + 1, 3, true},
  };
  for (const Case& c : cases) {
    FakeGitBehaviour b;
    b.stdout_zero_bytes = c.bytes;
    b.exit_code = c.exit_code;
    FakeGit fake(b);
    auto out = run_git_checked(context_for(fake), {"cat-file", "blob", "x"});
    if (c.over_cap) {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0005") << c.name;
      EXPECT_THAT(out.error().what_happened, HasSubstr("8388608-byte output cap")) << c.name;
      EXPECT_THAT(out.error().what_happened, HasSubstr("`git cat-file blob x`")) << c.name;
    } else {
      ASSERT_OK(out);
      EXPECT_EQ(out->stdout_bytes.size(), c.bytes) << c.name;
    }
  }
}

TEST(CliRun, SmallCapOfTheCaller) {
  FakeGitBehaviour b;
  b.stdout_text = "12345";
  FakeGit fake(b);
  RunOptions options;
  options.cap = 4;
  auto out = run_git(context_for(fake), {"show"}, options);
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().what_happened, HasSubstr("4-byte output cap"));
  options.cap = 5;
  auto at_cap = run_git(context_for(fake), {"show"}, options);
  ASSERT_OK(at_cap);
}

TEST(CliRun, StandardErrorIsKeptUpToItsLimitWithoutFailing) {
  FakeGitBehaviour b;
  b.stderr_text = std::string(kStderrKeep + 5000, 'e');
  FakeGit fake(b);
  auto out = run_git_unchecked(context_for(fake), {"status"});
  ASSERT_OK(out);
  EXPECT_EQ(out->stderr_text.size(), kStderrKeep);
}

TEST(CliRun, ExitCodesWithRealGit) {
  vnt::testing::TempDir outside;
  GitContext ctx{"git", outside.path(), false};
  auto unchecked = run_git_unchecked(ctx, {"rev-parse", "--git-dir"});
  ASSERT_OK(unchecked);
  EXPECT_EQ(unchecked->exit_code, 128);
  EXPECT_THAT(unchecked->stderr_text, HasSubstr("not a git repository"));

  auto checked = run_git_checked(ctx, {"rev-parse", "--git-dir"});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(checked.error().what_happened,
              HasSubstr("`git rev-parse --git-dir` exited with exit code 128"));
  EXPECT_THAT(checked.error().what_happened, HasSubstr("not a git repository"));
}

TEST(CliRun, FailureTextIsTheTailOfTheRedactedStderr) {
  FakeGitBehaviour b;
  b.stderr_text = std::string(1960, 'x') + " https://me:secret@host/r\n";
  b.exit_code = 1;
  FakeGit fake(b);
  auto out = run_git_checked(context_for(fake), {"fetch"});
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().what_happened, Not(HasSubstr("secret")));
  auto unchecked = run_git_unchecked(context_for(fake), {"fetch"});
  ASSERT_OK(unchecked);
  EXPECT_THAT(unchecked->stderr_text, HasSubstr(" https://host/r"));
  EXPECT_THAT(stderr_tail(unchecked->stderr_text), StartsWith("\xE2\x80\xA6"));
  EXPECT_EQ(stderr_tail(unchecked->stderr_text).size(), 3u + 600u);
}

TEST(CliRun, ProgramThatCannotStart) {
  GitContext ctx{"/nonexistent/git", std::filesystem::temp_directory_path(), false};
  auto out = run_git_checked(ctx, {"status"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(out.error().what_happened, HasSubstr("could not start git: No such file"));

  GitContext bad_dir{"git", "/nonexistent/folder", false};
  auto in_missing = run_git_checked(bad_dir, {"status"});
  ASSERT_FALSE(in_missing);
  EXPECT_THAT(in_missing.error().what_happened, HasSubstr("could not start git:"));
}

TEST(CliRun, ChildEndedBySignalIsAFailureEvenWhenNonZeroIsAllowed) {
  FakeGitBehaviour b;
  b.kill_self_signal = SIGKILL;
  FakeGit fake(b);
  auto out = run_git_unchecked(context_for(fake), {"status"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(out.error().what_happened, HasSubstr("exited with termination by signal"));
  EXPECT_THAT(out.error().what_happened, HasSubstr("ended by signal 9"));
  // The child keeps the signal apart from the exit code.
  auto child = build_git_command(context_for(fake), {"status"}, {}, StdinMode::Null);
  ASSERT_OK(child);
  auto ended = (*child)->wait();
  ASSERT_OK(ended);
  EXPECT_FALSE(ended->has_value());
  EXPECT_EQ((*child)->term_signal(), SIGKILL);
}

// A grandchild that holds the output pipes must not keep a run past its deadline, and the
// whole process group ends with the run.
TEST(CliRun, DeadlineEndsTheWholeProcessGroup) {
  FakeGitBehaviour b;
  b.background_sleep = true;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  RunOptions options;
  options.deadline = std::chrono::seconds(1);
  auto out = run_git(context_for(fake), {"fetch", "origin"}, options);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_EQ(out.error().what_happened, "`git fetch origin` did not finish within 1 seconds.");
  ASSERT_NE(fake.background_pid(), 0);
  EXPECT_TRUE(process_ended(fake.background_pid())) << "the grandchild outlived the run";
}

TEST(CliRun, GrandchildHoldingThePipesAfterGitEndedIsEndedWithTheRun) {
  FakeGitBehaviour b;
  b.background_sleep = true;
  b.stdout_text = "done";
  FakeGit fake(b);
  // Waiting for the grandchild (`sleep 600`) to let go of the pipes would hold the run past
  // the CTest time-out.
  auto out = run_git_checked(context_for(fake), {"status"});
  ASSERT_OK(out);
  EXPECT_EQ(out->stdout_bytes, "done");
  ASSERT_NE(fake.background_pid(), 0);
  EXPECT_TRUE(process_ended(fake.background_pid())) << "the grandchild outlived the run";
}

TEST(CliRun, ZeroDeadlineTimesOut) {
  FakeGit fake;
  RunOptions options;
  options.deadline = Deadline::zero();
  auto out = run_git(context_for(fake), {"status"}, options);
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().what_happened, HasSubstr("within 0 seconds"));
}

// The pipes of one run never leak into the child of another.
TEST(CliRun, ConcurrentRunsDoNotInheritEachOthersPipes) {
  vnt::testing::TempDir tools;
  const auto lister = tools / "git";
  vnt::testing::write_file(lister, "#!/bin/sh\nls /proc/$$/fd\n");
  std::filesystem::permissions(lister, std::filesystem::perms::owner_all);
  GitContext list_ctx{lister, tools.path(), false};
  auto alone = run_git_checked(list_ctx, {"status"});
  ASSERT_OK(alone);

  FakeGitBehaviour slow_b;
  slow_b.sleep_seconds = 1;
  FakeGit slow(slow_b);
  std::thread slow_run([&] {
    (void)run_git_with_stdin(context_for(slow), {"apply"}, std::string(1 << 20, 'x'));
  });
  const bool slow_started = eventually([&] { return slow.started(); });
  auto beside = run_git_checked(list_ctx, {"status"});
  slow_run.join();
  ASSERT_TRUE(slow_started);
  ASSERT_OK(beside);
  EXPECT_EQ(beside->stdout_bytes, alone->stdout_bytes);
}

// A started child that its caller drains itself, as the tree reader does.
TEST(CliRun, StartedChildForCallersThatReadThePipes) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  auto child = build_git_command({"git", repo.root(), false}, {"ls-tree", "--name-only", "HEAD"},
                                 {}, StdinMode::Null, true, StderrMode::Null);
  ASSERT_OK(child);
  EXPECT_EQ((*child)->stderr_fd(), -1);
  EXPECT_EQ((*child)->stdin_fd(), -1);
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = ::read((*child)->stdout_fd(), buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(out, "a.txt\n");
  auto status = (*child)->wait();
  ASSERT_OK(status);
  EXPECT_EQ(*status, 0);

  // Dropping a child that still runs ends it (and all it started) at once.
  FakeGitBehaviour b;
  b.background_sleep = true;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  auto sleeper = build_git_command(context_for(fake), {"fetch"}, {}, StdinMode::Piped);
  ASSERT_OK(sleeper);
  ASSERT_TRUE(eventually([&] { return fake.background_pid() != 0; }));
  sleeper->reset();
  EXPECT_TRUE(process_ended(fake.background_pid()));
}

TEST(CliRun, RealGitSeesPlainConfiguration) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  GitContext ctx{"git", repo.root(), false};
  auto out = run_git_checked(ctx, {"config", "--get", "core.pager"});
  ASSERT_OK(out);
  EXPECT_EQ(out->stdout_bytes, "cat\n");
  auto status = run_git_checked(ctx, {"status", "--porcelain=v2"});
  ASSERT_OK(status);
  EXPECT_EQ(status->stdout_bytes, "");
  EXPECT_EQ(status->exit_code, 0);
}

}  // namespace
}  // namespace vnt::git
