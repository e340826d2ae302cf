// The desktop window's launch, from the program's start to the reveal of the main window
// (the page has loaded, called "core_ping" and "launch_ready"), against a bare GTK window
// whose web view loads one small page, from its start to that page's load. Both run on the
// display of the benchmark: run it as `xvfb-run -a -s "-screen 0 1366x768x24" sh -c
// 'openbox & exec BENCHMARK'`. The window keeps one data folder, so every launch after the
// first opens an existing app.db; each program is ended once it has answered.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/bench/bench_support.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

// Starts `program` with `env` added, reads the stream `fd_wanted` (1 or 2) until `marker`
// appears, then ends the program. False when it ended or stayed silent for 60 s first.
bool run_until(const std::string& program, const std::vector<std::string>& env_added,
               int fd_wanted, const std::string& marker) {
  std::vector<std::string> env_texts = env_added;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], fd_wanted);
  ::posix_spawn_file_actions_addopen(&actions, fd_wanted == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + program);
  }
  std::string seen;
  bool found = false;
  char buffer[4096];
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(marker) != std::string::npos) {
      found = true;
      break;
    }
  }
  ::kill(pid, SIGTERM);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return found;
}

void BM_LaunchToReveal(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run it under xvfb-run with openbox");
    return;
  }
  vnt::bench::TempFolder user("vnt-bench-window");
  for (const char* folder : {"home", "data", "runtime"}) fs::create_directories(user.path() / folder);
  fs::permissions(user.path() / "runtime", fs::perms::owner_all);
  const std::vector<std::string> env = {"HOME=" + (user.path() / "home").string(),
                                        "XDG_DATA_HOME=" + (user.path() / "data").string(),
                                        "XDG_RUNTIME_DIR=" + (user.path() / "runtime").string(),
                                        "NO_AT_BRIDGE=1"};
  // The first start makes app.db; the launches measured open it.
  if (!run_until(VNT_WINDOW_PROGRAM, env, 2, "the main window is revealed")) {
    state.SkipWithError("the window was not revealed");
    return;
  }
  vnt::bench::alternate(
      state, [&] { run_until(VNT_BARE_WINDOW_PROGRAM, env, 1, "ready"); },
      [&] { return run_until(VNT_WINDOW_PROGRAM, env, 2, "the main window is revealed"); });
}
BENCHMARK(BM_LaunchToReveal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
