// run_git_to_file: output streamed into a file with no cap, under the runners' deadline,
// group kill and redaction.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "adapter_test_support.h"
#include "vantorel/files/files.h"
#include "cli/cli.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::HasSubstr;
using testing::context_for;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::TempDir;

files::UniqueFd open_output(const std::filesystem::path& path) {
  return files::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

bool process_gone(int pid) {
  for (int i = 0; i < 200; ++i) {
    const std::string stat = vnt::testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(CliRunToFile, OutputAboveTheMemoryCapArrivesWhole) {
  FakeGitBehaviour b;
  b.stdout_text = "head";
  b.stdout_zero_bytes = kOutputCap + 4096;
  b.stderr_text = "fetching https://user:secret@example.com/repo\n";
  FakeGit fake(b);
  TempDir dir;
  auto fd = open_output(dir / "out");
  ASSERT_TRUE(fd.valid());
  auto run = run_git_to_file(context_for(fake), {"diff", "--binary"}, fd.get());
  ASSERT_OK(run);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->write_error, 0);
  EXPECT_EQ(run->stdout_size, 4 + kOutputCap + 4096);
  const std::string written = vnt::testing::read_file(dir / "out");
  ASSERT_EQ(written.size(), run->stdout_size);
  EXPECT_EQ(written.substr(0, 4), "head");
  EXPECT_EQ(written.find_first_not_of('\0', 4), std::string::npos);
  EXPECT_EQ(run->stderr_text, "fetching https://example.com/repo\n");
  // The diff options the runners insert are there too.
  EXPECT_THAT(fake.argv(), ::testing::ElementsAre("diff", "--no-textconv", "--no-ext-diff",
                                                  "--binary"));
}

TEST(CliRunToFile, ExitCodesAsTheOtherRunners) {
  FakeGitBehaviour b;
  b.stdout_text = "partial";
  b.stderr_text = "fatal: bad revision\n";
  b.exit_code = 128;
  FakeGit fake(b);
  TempDir dir;
  auto fd = open_output(dir / "out");
  RunOptions tolerant;
  tolerant.allow_nonzero_exit = true;
  auto allowed = run_git_to_file(context_for(fake), {"diff"}, fd.get(), tolerant);
  ASSERT_OK(allowed);
  EXPECT_EQ(allowed->exit_code, 128);
  EXPECT_EQ(allowed->stderr_text, "fatal: bad revision\n");

  auto refused = run_git_to_file(context_for(fake), {"diff"}, fd.get());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(refused.error().what_happened, HasSubstr("bad revision"));
}

TEST(CliRunToFile, DeadlineEndsTheWholeProcessGroup) {
  FakeGitBehaviour b;
  b.background_sleep = true;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  TempDir dir;
  auto fd = open_output(dir / "out");
  RunOptions options;
  options.deadline = std::chrono::seconds(1);
  // Not a read-only subcommand: the sleeping fake must not also answer the config probe.
  auto run = run_git_to_file(context_for(fake), {"bundle", "create"}, fd.get(), options);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "VNT-GIT-RUNTIME-0004");
  ASSERT_NE(fake.background_pid(), 0);
  EXPECT_TRUE(process_gone(fake.background_pid())) << "the grandchild outlived the run";
}

TEST(CliRunToFile, AFailedWriteEndsTheChildAndIsReported) {
  FakeGitBehaviour b;
  b.stdout_zero_bytes = 1 << 20;
  b.sleep_seconds = 600;
  FakeGit fake(b);
  files::UniqueFd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  auto run = run_git_to_file(context_for(fake), {"bundle", "create"}, read_only.get());
  ASSERT_OK(run);
  EXPECT_EQ(run->write_error, EBADF);
  EXPECT_FALSE(run->exit_code == 0);
}

TEST(CliRunToFile, RealGitDiffIntoAFile) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  repo.write("a.txt", "two\n");
  TempDir dir;
  auto fd = open_output(dir / "patch");
  auto run = run_git_to_file({"git", repo.root(), false}, {"diff", "--binary"}, fd.get());
  ASSERT_OK(run);
  EXPECT_EQ(vnt::testing::read_file(dir / "patch"), repo.git({"diff", "--binary"}));
}

}  // namespace
}  // namespace vnt::git
