/*
 * Runs real system programs through run(), and through Child::start() with pump_child() where a
 * test needs standard input or a cancel flag. Together the tests check what a child is given, how
 * its end is reported, and that limits and deadlines hold without leaving processes behind.
 */
#include "vantorel/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "vantorel/testing/testing.h"

namespace vnt::process {
namespace {

using namespace std::chrono_literals;

// Folder and environment stay empty, so a script sees none of the variables of the test process.
ProcessSpec shell(std::string script) { return {"/bin/sh", {"-c", std::move(script)}, {}, {}}; }

TEST(ProcessRun, KeepsExitCodeAndSignalApart) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<int32_t> exit_code;
    std::optional<int32_t> term_signal;
  };
  // `$$` is the shell's own pid, so the signal ends the very process that is waited for, and no
  // exit code exists.
  const Case cases[] = {
      {"clean exit", "exit 0", 0, std::nullopt},
      {"failing exit", "exit 3", 3, std::nullopt},
      {"killed by a signal", "kill -9 $$", std::nullopt, SIGKILL},
  };
  for (const Case& c : cases) {
    auto outcome = run(shell(c.script), {});
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome->end, PumpEnd::Exited) << c.name;
    EXPECT_EQ(outcome->exit_code, c.exit_code) << c.name;
    EXPECT_EQ(outcome->term_signal, c.term_signal) << c.name;
  }
}

TEST(ProcessRun, StartsExactlyTheProgramFolderAndEnvironmentGiven) {
  testing::TempDir dir;
  // env prints its whole environment, so the exact comparison fails if even one variable is
  // inherited.
  auto outcome = run({"/usr/bin/env", {}, dir.path(), {{"ONLY", "this"}}}, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->out, "ONLY=this\n");

  // `-P` prints the path with symbolic links resolved, hence the canonical() on the other side,
  // should the temporary folder lie behind a link.
  auto where = run({"/bin/pwd", {"-P"}, dir.path(), {}}, {});
  ASSERT_TRUE(where);
  EXPECT_EQ(where->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

// A library's descriptor without close-on-exec (an accepted socket, say) would keep a peer's
// connection open for as long as the child lives.
TEST(ProcessRun, StartsTheChildWithOnlyItsThreeStandardStreams) {
  // Far above what the listing itself opens.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  // F_DUPFD picks the lowest free number from 100 up and leaves close-on-exec off, so only the
  // closing done at the start can keep it from the child.
  const int leaked = ::fcntl(opened, F_DUPFD, 100);
  ::close(opened);
  ASSERT_GE(leaked, 100);
  // The two ways to start a child close descriptors by different means: a spawn file action, and
  // close_range in the keeper.
  for (const bool kept : {false, true}) {
    ProcessSpec spec = shell("ls /proc/self/fd");
    spec.end_with_parent = kept;
    auto outcome = run(spec, {});
    ASSERT_TRUE(outcome) << (kept ? "kept" : "spawned");
    // ls's own listing of /proc/self/fd is the one descriptor beyond the three.
    EXPECT_EQ(outcome->out.find("\n" + std::to_string(leaked) + "\n"), std::string::npos)
        << (kept ? "kept: " : "spawned: ") << outcome->out;
  }
  ::close(leaked);
}

// The bare name is refused with EINVAL before anything starts, as the spec does not ask for a path
// search. The missing file fails only at exec, whose errno must come back unchanged.
TEST(ProcessRun, RefusesABareNameAndReportsAMissingProgram) {
  auto bare = run({"sh", {"-c", "exit 0"}, {}, {}}, {});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().kind, RunFailure::Kind::StartFailed);
  EXPECT_EQ(bare.error().error, EINVAL);

  testing::TempDir dir;
  auto missing = run({dir / "nothing-here", {}, {}, {}}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, RunFailure::Kind::StartFailed);
  EXPECT_EQ(missing.error().error, ENOENT);
}

TEST(ProcessRun, DrainsBothStreamsTogetherUnderTheirCaps) {
  // Far more than a pipe holds on either stream: a runner that read one stream after the
  // other would stall with the child blocked on the second.
  RunLimits limits;
  limits.stdout_keep = 1000;
  limits.stderr_keep = 10;
  auto outcome = run(shell("head -c 3000000 /dev/zero >&2; head -c 3000000 /dev/zero; echo done >&2"),
                     limits);
  ASSERT_TRUE(outcome);
  // Exit code 0 shows that the script reached its end: what exceeds the caps was read and
  // discarded, not left to fill the pipes.
  EXPECT_EQ(outcome->exit_code, 0);
  EXPECT_EQ(outcome->out.size(), 1000u);
  EXPECT_EQ(outcome->err.size(), 10u);
}

TEST(ProcessRun, DeadlineEndsTheWholeProcessGroup) {
  testing::TempDir dir;
  const auto pid_file = dir / "grandchild.pid";
  RunLimits limits;
  limits.deadline = 300ms;
  // The shell records the pid of its background sleep and then waits for it, so both are alive at
  // the deadline. Killing only the shell would leave the sleep running.
  auto outcome = run(shell("sleep 60 & echo $! > '" + pid_file.string() + "'; wait"), limits);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, RunFailure::Kind::TimedOut);
  const int grandchild = std::stoi(testing::read_file(pid_file));
  EXPECT_TRUE(testing::process_ended(grandchild));
}

TEST(ProcessPump, FeedsStandardInputAndClosesIt) {
  auto child = Child::start({"/bin/cat", {}, {}, {}}, StdinMode::Piped);
  ASSERT_TRUE(child);
  // More than three write chunks of 65536 bytes, so the input takes at least four writes while cat
  // is already sending output back.
  const std::string input(200000, 'x');
  PumpRequest request;
  // One byte of slack, so that a surplus byte would show up in the comparison and not be cut off.
  request.stdout_keep = input.size() + 1;
  request.input = input;
  request.end = deadline_from_now(60s);
  PumpOutcome outcome = pump_child(**child, request);
  // cat ends by itself only once its input is closed; otherwise this would be a timeout after 60
  // seconds.
  EXPECT_EQ(outcome.end, PumpEnd::Exited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(outcome.write_error);
  EXPECT_EQ(outcome.out, input);
}

TEST(ProcessPump, CancelFlagEndsTheChild) {
  auto child = Child::start({"/bin/sleep", {"60"}, {}, {}}, StdinMode::Null);
  ASSERT_TRUE(child);
  // Set before the pump starts, so its first pass stops the child without polling.
  const std::atomic<bool> cancel{true};
  PumpRequest request;
  request.cancel = &cancel;
  request.end = deadline_from_now(60s);
  EXPECT_EQ(pump_child(**child, request).end, PumpEnd::Cancelled);
  // The pump must have collected the killed child itself, not left that to the destructor.
  EXPECT_TRUE((*child)->reaped());
}

}  // namespace
}  // namespace vnt::process
