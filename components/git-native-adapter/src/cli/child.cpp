#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/log/log.h"

namespace vnt::git {
namespace {

// A write to a pipe whose reader has gone must come back as EPIPE, not end the program.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    close_fd(fds[0]);
    close_fd(fds[1]);
  }
  int release(int end) {
    int fd = fds[end];
    fds[end] = -1;
    return fd;
  }
};

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}


}  // namespace

Result<std::unique_ptr<PosixChild>> PosixChild::start(const GitCommandSpec& spec,
                                                      StdinMode stdin_mode,
                                                      std::string_view command_text,
                                                      StderrMode stderr_mode) {
  ignore_sigpipe_once();
  auto start_failed = [&](int err) {
    return git_command_failed_error(command_text, std::nullopt,
                                    "could not start git: " + files::error_text(err));
  };

  Pipe in, out, err;
  const bool pipe_stderr = stderr_mode == StderrMode::Piped;
  if (::pipe2(out.fds, O_CLOEXEC) != 0) return start_failed(errno);
  if (pipe_stderr && ::pipe2(err.fds, O_CLOEXEC) != 0) return start_failed(errno);
  if (stdin_mode == StdinMode::Piped && ::pipe2(in.fds, O_CLOEXEC) != 0) return start_failed(errno);

  SpawnSetup setup;
  if (stdin_mode == StdinMode::Piped)
    ::posix_spawn_file_actions_adddup2(&setup.actions, in.fds[0], 0);
  else
    ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions, out.fds[1], 1);
  if (pipe_stderr)
    ::posix_spawn_file_actions_adddup2(&setup.actions, err.fds[1], 2);
  else
    ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string dir = spec.working_dir.string();
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());

  // Own process group, so a deadline can end Git together with everything it started; no
  // signal blocked or ignored in the child, whatever this program does with its own.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&setup.attr, &none);
  ::posix_spawnattr_setsigdefault(&setup.attr, &all);
  ::posix_spawnattr_setpgroup(&setup.attr, 0);
  ::posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = spec.program.string();
  const bool search_path = program.find('/') == std::string::npos;
  if (!search_path && spec.program.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(spec.program, ec);
    if (!ec) program = absolute.string();
  }
  std::vector<std::string> argv_storage;
  argv_storage.reserve(spec.args.size() + 1);
  argv_storage.push_back(program);
  argv_storage.insert(argv_storage.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_storage.size() + 1);
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  env_storage.reserve(spec.env.size());
  for (const auto& [name, value] : spec.env) env_storage.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(env_storage.size() + 1);
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr,
                                        argv.data(), envp.data())
                       : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr,
                                       argv.data(), envp.data());
  if (rc != 0) return start_failed(rc);

  std::unique_ptr<PosixChild> child(new PosixChild());
  child->pid_ = pid;
  child->command_text_ = std::string(command_text);
  child->pidfd_ = open_pidfd(pid);
  child->out_fd_ = out.release(0);
  if (pipe_stderr) child->err_fd_ = err.release(0);
  if (stdin_mode == StdinMode::Piped) child->in_fd_ = in.release(1);
  return child;
}

PosixChild::~PosixChild() {
  close_stdin();
  close_stdout();
  close_stderr();
  if (!reaped_) {
    kill();
    if (auto reaped = wait(); !reaped)
      vnt::log::warn("git_native_adapter::cli",
                     "ended git child not reaped: " + reaped.error().fmt_display());
  }
  close_fd(pidfd_);
}

void PosixChild::close_stdin() { close_fd(in_fd_); }
void PosixChild::close_stdout() { close_fd(out_fd_); }
void PosixChild::close_stderr() { close_fd(err_fd_); }

void PosixChild::kill() {
  if (!reaped_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

bool PosixChild::has_exited() {
  if (reaped_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;  // someone else reaped it: it has certainly ended
  return info.si_pid == pid_;
}

Result<std::optional<int32_t>> PosixChild::wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int wait_errno = errno;
    // The child is gone from our view either way; never signal its group id again.
    reaped_ = true;
    return git_command_failed_error(command_text_, std::nullopt,
                                    "failed to wait for the process: " + files::error_text(wait_errno));
  }
  reaped_ = true;
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) term_signal_ = WTERMSIG(status);
  return exit_code_;
}

}  // namespace vnt::git
