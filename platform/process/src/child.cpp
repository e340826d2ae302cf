#include "vantorel/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "vantorel/files/files.h"
#include "vantorel/log/log.h"

namespace vnt::process {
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
  // The kernel opens it close-on-exec.
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  (void)pid;
  return -1;
}


// The keeper of an `end_with_parent` child, in the forked child, where only calls that are
// safe after fork() may run. It leads a process group of its own and starts the program
// beneath it; when this program ends (the parent-death signal) it ends the group, itself
// included; when the program ends it leaves with the program's exit code, or by its signal.
// An exec failure's errno goes to `report_fd` (close-on-exec), which stays silent otherwise.
[[noreturn]] void run_keeper(pid_t parent, int report_fd, int in_fd, int out_fd, int err_fd,
                             const char* dir, const char* program, char* const* argv,
                             char* const* envp) {
  // Dispositions come from this program: an ignored signal would never be seen as pending.
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGCHLD, SIG_DFL);
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(125);
  auto fail = [&](int err) {
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
  };
  if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) fail(errno);
  if (::dup2(report_fd, 3) < 0) fail(errno);
  report_fd = 3;
  ::fcntl(report_fd, F_SETFD, FD_CLOEXEC);
  // Nothing else of this program stays open in the keeper or reaches the program.
  ::syscall(SYS_close_range, 4U, ~0U, 0U);
  if (dir != nullptr && ::chdir(dir) != 0) fail(errno);
  const pid_t program_pid = ::fork();
  if (program_pid < 0) fail(errno);
  if (program_pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, envp);
    fail(errno);
  }
  ::close(report_fd);
  for (;;) {
    siginfo_t info{};
    if (::sigwaitinfo(&watched, &info) < 0) continue;
    if (info.si_signo == SIGTERM) ::kill(0, SIGKILL);
    int status = 0;
    const pid_t got = ::waitpid(program_pid, &status, WNOHANG);
    if (got != program_pid) continue;
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }
}

// Forks the keeper into `pid`: 0, or the errno of the failed fork or exec. (An Expected of a
// pid and an errno could not tell the two ints apart.)
int start_kept(int in_fd, int out_fd, int err_fd, const std::string& dir, const std::string& program,
               char* const* argv, char* const* envp, pid_t& kept) {
  Pipe report;
  if (::pipe2(report.fds, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return errno;
  // Also here, so that the group exists before anyone could signal it.
  if (pid > 0) ::setpgid(pid, pid);
  if (pid == 0)
    run_keeper(parent, report.fds[1], in_fd, out_fd, err_fd, dir.empty() ? nullptr : dir.c_str(),
               program.c_str(), argv, envp);
  close_fd(report.fds[1]);
  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(report.fds[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exec_errno;
  }
  kept = pid;
  return 0;
}

}  // namespace

Expected<std::unique_ptr<Child>, int> Child::start(const ProcessSpec& spec, StdinMode stdin_mode,
                                                   StderrMode stderr_mode) {
  ignore_sigpipe_once();
  auto start_failed = [](int err) { return unexpected(err); };
  std::string program = spec.program.string();
  const bool search_path = program.find('/') == std::string::npos;
  if (search_path && !spec.search_path) return start_failed(EINVAL);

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
  // Nothing else of this program reaches the child: a descriptor a library opened without
  // close-on-exec (a client's socket, say) would otherwise stay open for as long as the child
  // or anything it starts lives.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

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

  if (!search_path && spec.program.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(spec.program, ec);
    if (!ec) program = absolute.string();
  }
  // The texts are handed over where they are: exec copies them, and nothing writes to them.
  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(program.data());
  for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Every "name=value" in one block, one allocation for the whole environment.
  std::size_t env_bytes = 0;
  for (const auto& [name, value] : spec.env) env_bytes += name.size() + value.size() + 2;
  std::string env_block;
  env_block.reserve(env_bytes);
  std::vector<std::size_t> env_starts;
  env_starts.reserve(spec.env.size());
  for (const auto& [name, value] : spec.env) {
    env_starts.push_back(env_block.size());
    env_block.append(name).append(1, '=').append(value).append(1, '\0');
  }
  std::vector<char*> envp;
  envp.reserve(spec.env.size() + 1);
  for (std::size_t start : env_starts) envp.push_back(env_block.data() + start);
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (spec.end_with_parent) {
    if (search_path) return start_failed(EINVAL);
    Pipe null_in, null_err;
    int in_fd = in.fds[0];
    int err_fd = err.fds[1];
    if (stdin_mode != StdinMode::Piped) {
      null_in.fds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      in_fd = null_in.fds[0];
    }
    if (!pipe_stderr) {
      null_err.fds[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      err_fd = null_err.fds[1];
    }
    if (in_fd < 0 || err_fd < 0) return start_failed(errno);
    if (int failed = start_kept(in_fd, out.fds[1], err_fd, dir, program, argv.data(), envp.data(), pid))
      return start_failed(failed);
  } else {
    int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr,
                                          argv.data(), envp.data())
                         : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr,
                                         argv.data(), envp.data());
    if (rc != 0) return start_failed(rc);
  }

  std::unique_ptr<Child> child(new Child());
  child->pid_ = pid;
  child->pidfd_ = open_pidfd(pid);
  child->out_fd_ = out.release(0);
  if (pipe_stderr) child->err_fd_ = err.release(0);
  if (stdin_mode == StdinMode::Piped) child->in_fd_ = in.release(1);
  return child;
}

Child::~Child() {
  close_stdin();
  close_stdout();
  close_stderr();
  if (!reaped_) {
    kill();
    if (auto reaped = wait(); !reaped)
      vnt::log::warn("process", "ended child not reaped: " + files::error_text(reaped.error()));
  }
  close_fd(pidfd_);
}

void Child::close_stdin() { close_fd(in_fd_); }
void Child::close_stdout() { close_fd(out_fd_); }
void Child::close_stderr() { close_fd(err_fd_); }

void Child::kill() {
  if (!reaped_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

bool Child::has_exited() {
  if (reaped_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;  // someone else reaped it: it has certainly ended
  return info.si_pid == pid_;
}

Expected<std::optional<int32_t>, int> Child::wait() {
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
    return unexpected(wait_errno);
  }
  reaped_ = true;
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) term_signal_ = WTERMSIG(status);
  return exit_code_;
}

}  // namespace vnt::process
