#include "vantorel/launch/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>

#include "vantorel/files/files.h"
#include "vantorel/log/log.h"

extern char** environ;

namespace vnt::launch {
namespace {

constexpr std::string_view kTarget = "launch";

LaunchFailure failure(const std::string& program, int error, std::string_view detail) {
  return LaunchFailure{error, "cannot start \"" + program + "\": " + std::string(detail)};
}

LaunchFailure failure(const std::string& program, int error) {
  return failure(program, error, files::error_text(error));
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool attributes_ready = false;
  bool actions_ready = false;

  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready) posix_spawnattr_destroy(&attributes);
  }

  // Zero or the first errno of the set-up.
  int prepare(const char* folder) {
    if (int e = posix_spawnattr_init(&attributes)) return e;
    attributes_ready = true;
    if (int e = posix_spawn_file_actions_init(&actions)) return e;
    actions_ready = true;

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A new session detaches the child from our terminal and makes it its own process group,
    // so that a signal meant for us (Ctrl-C in the terminal that started us) does not reach it.
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (int e = posix_spawnattr_setflags(&attributes, flags)) return e;
    if (int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
    // We ignore SIGPIPE; the child should not inherit that.
    if (int e = posix_spawnattr_setsigdefault(&attributes, &all)) return e;

    if (int e = posix_spawn_file_actions_addchdir_np(&actions, folder)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
      return e;
    if (int e = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
      return e;
    if (int e = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO)) return e;
    // Descriptors someone opened without close-on-exec must not leak into a long-lived child.
    return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
};

void reap(pid_t pid, std::string program) {
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    log::info(kTarget, "detached program exited with a failure",
              {{"program", program}, {"status", WEXITSTATUS(status)}});
  } else if (WIFSIGNALED(status)) {
    log::info(kTarget, "detached program was ended by a signal",
              {{"program", program}, {"signal", WTERMSIG(status)}});
  }
}

// Checks the arguments and starts the child as launch_detached describes; nothing waits yet.
Expected<pid_t, LaunchFailure> spawn_child(const std::vector<std::string>& argv,
                                           const LaunchOptions& options) {
  if (argv.empty()) return LaunchFailure{EINVAL, "cannot start a program: none was given"};
  const std::string& program = argv.front();
  if (program.empty() || program.front() != '/') {
    return failure(program, EINVAL, "the program must be given by its absolute path");
  }
  for (const std::string& argument : argv) {
    if (argument.find('\0') != std::string::npos) {
      return failure(program, EINVAL, "an argument holds a NUL byte");
    }
  }
  const std::string folder =
      options.working_directory.empty() ? std::string("/") : options.working_directory.string();
  if (folder.find('\0') != std::string::npos) {
    return failure(program, EINVAL, "the working folder holds a NUL byte");
  }
  // A failed chdir in the child would read as a missing program; say which is missing.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return failure(program, ENOENT, "the working folder \"" + folder + "\" does not exist");
  }

  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);

  SpawnSetup setup;
  if (int e = setup.prepare(folder.c_str())) return failure(program, e);
  pid_t pid = -1;
  // glibc reports a failed chdir or exec here, before the call returns, so a missing program
  // is an error and not a child that dies at once.
  if (int e = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                            pointers.data(), environ)) {
    return failure(program, e);
  }

  return pid;
}

}  // namespace

Expected<pid_t, LaunchFailure> launch_detached(const std::vector<std::string>& argv,
                                               const LaunchOptions& options) {
  auto started = spawn_child(argv, options);
  if (!started) return started;
  const pid_t pid = *started;
  const std::string& program = argv.front();
  try {
    std::thread(reap, pid, program).detach();
  } catch (const std::system_error& e) {
    // The program runs; only its exit status stays unread until we exit.
    log::warn(kTarget, "cannot start a thread to reap a detached program",
              {{"program", program}, {"error", e.what()}});
  }
  return pid;
}

Expected<std::optional<int>, LaunchFailure> run_briefly(const std::vector<std::string>& argv,
                                                        std::chrono::milliseconds limit) {
  auto started = spawn_child(argv, {});
  if (!started) return unexpected(started.error());
  const pid_t pid = *started;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) return std::optional<int>();
    if (std::chrono::steady_clock::now() >= give_up) {
      // Its own session, so the whole group goes.
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::optional<int>();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return std::optional<int>();
  return std::optional<int>(WEXITSTATUS(status));
}

}  // namespace vnt::launch
