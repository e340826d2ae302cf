// Input-fed and streaming runs: feeding standard input, progress lines, cancellation.
#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "adapter_test_support.h"
#include "cli/cli.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vnt::testing::eventually;
using testing::context_for;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::process_ended;

TEST(CliStdin, RealGitReadsTheInput) {
  vnt::testing::GitRepo repo;
  const std::string input = "some generated content\n";
  const std::string expected = repo.git({"hash-object", "--stdin"}, input);
  auto out = run_git_with_stdin({"git", repo.root(), false}, {"hash-object", "--stdin"}, input);
  ASSERT_OK(out);
  EXPECT_EQ(out->stdout_bytes, expected);
}

TEST(CliStdin, LargeInputAndOutputTogetherDoNotDeadlock) {
  FakeGitBehaviour b;
  b.read_stdin = true;
  b.stdout_zero_bytes = 4 << 20;
  FakeGit fake(b);
  const std::string input(3 << 20, 'i');
  auto out = run_git_with_stdin(context_for(fake), {"apply", "--cached"}, input);
  ASSERT_OK(out);
  EXPECT_EQ(fake.stdin_bytes(), input);
  EXPECT_EQ(out->stdout_bytes.size(), std::size_t{4} << 20);
}

TEST(CliStdin, EmptyInputClosesStandardInputAtOnce) {
  FakeGitBehaviour b;
  b.read_stdin = true;
  FakeGit fake(b);
  auto out = run_git_with_stdin(context_for(fake), {"apply"}, "");
  ASSERT_OK(out);
  EXPECT_EQ(fake.stdin_bytes(), "");
}

// Git that ends without reading: a clean exit must not hide the lost input, a failing one
// reports itself through its exit code. Either way this process survives the broken pipe.
TEST(CliStdin, GitThatExitsWithoutReading) {
  const std::string input(64 << 20, 'p');
  for (int exit_code : {0, 1}) {
    FakeGitBehaviour b;
    b.exit_code = exit_code;
    FakeGit fake(b);
    auto out = run_git_with_stdin(context_for(fake), {"apply", "--cached"}, input);
    if (exit_code == 0) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0003");
      EXPECT_THAT(out.error().what_happened,
                  HasSubstr("`git apply --cached` exited with exit code 0: could not send "
                            "generated input to Git: Broken pipe"));
    } else {
      ASSERT_OK(out);
      EXPECT_EQ(out->exit_code, 1);
    }
  }
}

TEST(CliStdin, DeadlineAppliesToInputFedRuns) {
  FakeGitBehaviour b;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  RunOptions options;
  options.deadline = std::chrono::seconds(1);
  auto out = run_git_with_stdin(context_for(fake), {"apply"}, std::string(1 << 20, 'x'), options);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_EQ(out.error().what_happened, "`git apply` did not finish within 1 seconds.");
}

struct Streamed {
  Result<GitOutput> result;
  std::vector<std::string> lines;
};

Streamed stream(const FakeGit& fake, Deadline deadline, const std::atomic<bool>* cancel = nullptr,
                std::vector<std::string> args = {"fetch", "--progress", "origin"}) {
  Streamed s{VntError{}, {}};
  s.result = run_git_streaming_no_env(context_for(fake), args, deadline, cancel,
                                      [&](const std::string& line) { s.lines.push_back(line); });
  return s;
}

TEST(CliStreaming, LinesSplitAtCarriageReturnsAndLineFeeds) {
  FakeGitBehaviour b;
  b.stderr_text =
      "Receiving objects:  50%\rReceiving objects: 100%\r\n\nfrom https://me:pw@host/r\nlast";
  b.stdout_text = "out";
  FakeGit fake(b);
  Streamed s = stream(fake, std::chrono::seconds(10));
  ASSERT_OK(s.result);
  EXPECT_THAT(s.lines, ElementsAre("Receiving objects:  50%", "Receiving objects: 100%",
                                   "from https://host/r", "last"));
  EXPECT_EQ(s.result->stderr_text,
            "Receiving objects:  50%\nReceiving objects: 100%\nfrom https://host/r\nlast");
  EXPECT_EQ(s.result->stdout_bytes, "out");
  EXPECT_EQ(s.result->exit_code, 0);
}

TEST(CliStreaming, OnlyTheFirstMegabyteOfStandardErrorIsReported) {
  FakeGitBehaviour b;
  b.stderr_text = std::string(1'048'000, 'a') + "\n" + std::string(20'000, 'b') + "\nlate\n";
  FakeGit fake(b);
  Streamed s = stream(fake, std::chrono::seconds(10));
  ASSERT_OK(s.result);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.front(), std::string(1'048'000, 'a'));
  EXPECT_NE(s.lines.back(), "late");
}

TEST(CliStreaming, NonZeroExitIsAnErrorAfterTheLinesWereHandedOn) {
  FakeGitBehaviour b;
  b.stderr_text = "Counting objects: 1\nfatal: remote hung up\n";
  b.exit_code = 1;
  FakeGit fake(b);
  Streamed s = stream(fake, std::chrono::seconds(10));
  ASSERT_FALSE(s.result);
  EXPECT_EQ(s.result.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(s.result.error().what_happened, HasSubstr("exit code 1"));
  EXPECT_THAT(s.lines, ElementsAre("Counting objects: 1", "fatal: remote hung up"));
}

TEST(CliStreaming, CancelWhileGitPrintsNothing) {
  FakeGitBehaviour b;
  b.background_sleep = true;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  std::atomic<bool> cancel{false};
  // Cancel only once the grandchild runs, so that a slow start cannot leave nothing to end.
  std::thread canceller([&] {
    eventually([&] { return fake.background_pid() != 0; });
    cancel = true;
  });
  // The deadline lies beyond the CTest time-out: only the cancel flag can end this run.
  Streamed s = stream(fake, std::chrono::seconds(3600), &cancel);
  canceller.join();
  ASSERT_FALSE(s.result);
  EXPECT_EQ(s.result.error().code, "VNT-OPERATION-0010");
  EXPECT_EQ(s.result.error().what_happened,
            "\"git fetch --progress origin\" was cancelled before it finished.");
  ASSERT_NE(fake.background_pid(), 0);
  EXPECT_TRUE(process_ended(fake.background_pid())) << "the grandchild outlived the run";
}

TEST(CliStreaming, Deadlines) {
  FakeGitBehaviour b;
  b.stderr_text = "a line\n";
  b.background_sleep = true;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  Streamed zero = stream(fake, Deadline::zero());
  ASSERT_FALSE(zero.result);
  EXPECT_EQ(zero.result.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_TRUE(zero.lines.empty());

  Streamed one = stream(fake, std::chrono::seconds(1));
  ASSERT_FALSE(one.result);
  EXPECT_EQ(one.result.error().code, "VNT-GIT-RUNTIME-0004");
  EXPECT_THAT(one.result.error().what_happened, HasSubstr("within 1 seconds"));
  ASSERT_NE(fake.background_pid(), 0);
  EXPECT_TRUE(process_ended(fake.background_pid())) << "the grandchild outlived the run";
}

TEST(CliStreaming, RealCloneReportsProgress) {
  vnt::testing::GitRepo source;
  source.commit("first", "a.txt", "one\n");
  vnt::testing::TempDir target;
  std::atomic<bool> cancel{false};
  std::vector<std::string> lines;
  auto out = run_git_streaming(
      {"git", target.path(), false},
      {"clone", "--progress", source.root().string(), "copy"}, std::chrono::seconds(30), {},
      &cancel, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_OK(out);
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("Cloning into 'copy'")));
  EXPECT_TRUE(std::filesystem::exists(target / "copy/a.txt"));
}

}  // namespace
}  // namespace vnt::git
