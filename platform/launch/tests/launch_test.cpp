/*
 * Starts real child processes and checks them from outside, through /proc, signal 0 and files the
 * children write into a temporary folder. The detached tests cannot wait for a child themselves,
 * so they poll for a file it leaves and then for its process id to vanish, which shows that the
 * launcher reaped it. Refused starts are compared by errno and full message, and run_briefly by
 * the status it hands back.
 */
#include "vantorel/launch/launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "vantorel/testing/testing.h"

namespace vnt::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until the condition holds; false only when something hangs.
bool eventually(const std::function<bool()>& condition) {
  // The 60 seconds only bound a hang, since a condition that holds ends the loop at its next
  // check.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path write_script(const fs::path& file, const std::string& body, mode_t mode = 0755) {
  // The temporary stream closes at the end of this statement, so the script is complete and no
  // longer open for writing here when it is started; Linux refuses to execute a file open for
  // writing with ETXTBSY.
  std::ofstream(file) << "#!/bin/sh\n" << body;
  fs::permissions(file, static_cast<fs::perms>(mode));
  return file;
}

// A zombie still answers kill(pid, 0); only a reaped child is gone.
bool reaped(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

std::string link_target(const fs::path& link) {
  // With the error code a missing link gives an empty string, which fails the comparison instead
  // of throwing.
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

// The opener's case: the arguments reach the program untouched, the child is on its own and
// holds nothing of ours, and once it ends nothing is left of it.
TEST(LaunchDetached, StartsTheProgramAloneAndReapsIt) {
  testing::TempDir dir;
  // The script takes the folder as its first argument and writes the others one per line. The
  // rename makes "args" appear only once it is complete. It then stays alive for inspection until
  // "go" exists, or for at most 1200 sleeps of 0.05 s, about 60 s, so a failed test leaves no
  // endless child.
  const fs::path script = write_script(dir / "opener", R"(dir=$1; shift
printf '%s\n' "$@" > "$dir/args.tmp" && mv "$dir/args.tmp" "$dir/args"
i=0
while [ ! -e "$dir/go" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
)");
  // A descriptor opened without close-on-exec, as a careless library might.
  const int leaked = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 100);
  ASSERT_GE(leaked, 100);

  // A shell would expand or split several of these, and the empty one must still arrive as a line
  // of its own.
  const std::vector<std::string> arguments = {
      "https://example.test/a b?x=1&y=2", "$(touch " + (dir / "pwned").string() + ")",
      "; rm -rf /", "", "--new-window"};
  std::vector<std::string> argv = {script.string(), dir.path().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto started = launch_detached(argv);
  ::close(leaked);
  ASSERT_TRUE(started) << started.error().message;
  const pid_t pid = *started;

  // Once "args" exists, the script's own redirection of its output is over, so descriptor 1 in
  // /proc is again the one it was started with.
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "args"); }));
  std::string expected;
  for (const auto& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(read_file(dir / "args"), expected);
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  const fs::path proc = "/proc/" + std::to_string(pid);
  // A session leader's session and group ids both equal its process id.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(::getpgid(pid), pid);
  for (const char* stream : {"0", "1", "2"}) {
    EXPECT_EQ(link_target(proc / "fd" / stream), "/dev/null") << stream;
  }
  EXPECT_FALSE(fs::exists(proc / "fd" / std::to_string(leaked)));
  EXPECT_EQ(link_target(proc / "cwd"), "/");

  // This ends the script's loop, so it has to come after the /proc checks, which need a living
  // child.
  std::ofstream(dir / "go") << "";
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

TEST(LaunchDetached, RunsInTheGivenWorkingFolder) {
  testing::TempDir dir;
  const fs::path script = write_script(dir / "write-marker", "pwd > marker.tmp && mv marker.tmp marker\n");
  auto started = launch_detached({script.string()}, LaunchOptions{.working_directory = dir.path()});
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "marker"); }));
  // The path is made canonical because the temporary folder may be reached through a symbolic
  // link, which pwd would show resolved.
  EXPECT_EQ(read_file(dir / "marker"), fs::canonical(dir.path()).string() + "\n");
  EXPECT_TRUE(eventually([&] { return reaped(*started); }));
}

TEST(LaunchDetached, RefusesWhatItCannotStart) {
  testing::TempDir dir;
  const std::string missing = (dir / "no-such-opener").string();
  const fs::path not_executable = write_script(dir / "plain", "touch ran\n", 0644);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    LaunchOptions options;
    int error;
    std::string message;
  };
  // A missing program and a missing working folder share ENOENT, so only the message tells them
  // apart.
  const std::vector<Case> cases = {
      {"missing program", {missing, "https://example.test"}, {}, ENOENT,
       "cannot start \"" + missing + "\": No such file or directory"},
      {"not executable", {not_executable.string()}, {}, EACCES,
       "cannot start \"" + not_executable.string() + "\": Permission denied"},
      {"no argv", {}, {}, EINVAL, "cannot start a program: none was given"},
      {"relative program", {"xdg-open", "https://example.test"}, {}, EINVAL,
       "cannot start \"xdg-open\": the program must be given by its absolute path"},
      {"NUL in an argument", {"/bin/true", std::string("a\0b", 3)}, {}, EINVAL,
       "cannot start \"/bin/true\": an argument holds a NUL byte"},
      {"missing working folder", {"/bin/true"}, {.working_directory = dir / "gone"}, ENOENT,
       "cannot start \"/bin/true\": the working folder \"" + (dir / "gone").string() +
           "\" does not exist"},
  };
  for (const Case& c : cases) {
    auto started = launch_detached(c.argv, c.options);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().error, c.error) << c.name;
    EXPECT_EQ(started.error().message, c.message) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

// A helper whose answer matters is waited for; one that hangs is ended, not waited out.
TEST(RunBriefly, AnswersTheExitStatusAndEndsAHelperThatOutlivesItsLimit) {
  EXPECT_EQ(run_briefly({"/bin/sh", "-c", "exit 7"}, 60s).value(), std::optional<int>(7));
  EXPECT_EQ(run_briefly({"/bin/true"}, 60s).value(), std::optional<int>(0));
  // No status comes back both for a helper ended by a signal and for one cut off at its limit, as
  // the sleep below is after 100 ms. A helper that never started is an error instead.
  EXPECT_EQ(run_briefly({"/bin/sh", "-c", "kill -9 $$"}, 60s).value(), std::nullopt);
  EXPECT_EQ(run_briefly({"/bin/sleep", "600"}, 100ms).value(), std::nullopt);
  EXPECT_EQ(run_briefly({"/no/such/helper"}, 60s).error().error, ENOENT);
}

}  // namespace
}  // namespace vnt::launch
