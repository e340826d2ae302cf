// Starting, ending and reaping the tree reader's own Git children. They get a smaller
// environment than the adapter's runs and no standard error pipe, because listing children
// may sit idle between pages for a long time with nobody draining a second pipe.
#include "tree/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"

namespace vnt::engine::tree {
namespace {

constexpr std::size_t kInitialBuffer = 16'384;

constexpr std::array<const char*, 15> kPassThrough = {
    "PATH",     "HOME",         "TMPDIR",      "SSH_AUTH_SOCK", "SystemRoot",
    "USERPROFILE", "HOMEDRIVE", "HOMEPATH",    "APPDATA",       "LOCALAPPDATA",
    "TEMP",     "TMP",          "ProgramData", "PATHEXT",       "COMSPEC"};

constexpr std::array<std::pair<const char*, const char*>, 4> kConfig = {{
    {"core.fsmonitor", "false"},
    {"core.pager", "cat"},
    {"protocol.ext.allow", "never"},
    {"core.hooksPath", "/dev/null"},
}};

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  env.reserve(kPassThrough.size() + 3 + 2 * kConfig.size());
  for (const char* name : kPassThrough) {
    const char* value = std::getenv(name);
    if (value && text::is_valid_utf8(value)) env.push_back(std::string(name) + "=" + value);
  }
  env.emplace_back("LC_ALL=C");
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  for (std::size_t i = 0; i < kConfig.size(); ++i) {
    const std::string index = std::to_string(i);
    env.push_back("GIT_CONFIG_KEY_" + index + "=" + kConfig[i].first);
    env.push_back("GIT_CONFIG_VALUE_" + index + "=" + kConfig[i].second);
  }
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(kConfig.size()));
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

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

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reaps the child; absent exit code after a signal. False when waiting failed.
bool reap(pid_t pid, std::optional<int32_t>& exit_code) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
  return true;
}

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

}  // namespace

TreeGitProcess ProcessAccess::adopt(int pid, int pidfd, int out_fd, std::string command_text) {
  TreeGitProcess p;
  p.pid_ = pid;
  p.pidfd_ = pidfd;
  p.out_fd_ = out_fd;
  p.reaped_ = false;
  p.buffer_.resize(kInitialBuffer);
  p.command_text_ = std::move(command_text);
  return p;
}

void ProcessAccess::terminate(TreeGitProcess& p) {
  if (!p.reaped_ && p.pid_ > 0) ::kill(-p.pid_, SIGKILL);
}

ChildEnd ProcessAccess::wait_for_exit(
    TreeGitProcess& p, std::optional<std::chrono::steady_clock::time_point> deadline) {
  close_fd(p.out_fd_);
  ChildEnd end;
  if (p.reaped_) return end;
  if (deadline && p.pidfd_ >= 0) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{p.pidfd_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) break;
    }
    siginfo_t info{};
    const bool ended =
        ::waitid(P_PID, static_cast<id_t>(p.pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == p.pid_;
    if (!ended) {
      terminate(p);
      end.kind = ChildEndKind::TimedOut;
    }
  }
  std::optional<int32_t> code;
  const bool reaped = reap(p.pid_, code);
  p.reaped_ = true;
  close_fd(p.pidfd_);
  if (end.kind == ChildEndKind::TimedOut) return end;
  if (!reaped) return {ChildEndKind::WaitFailed, std::nullopt};
  end.exit_code = code;
  return end;
}

TreeGitProcess::TreeGitProcess(TreeGitProcess&& other) noexcept { *this = std::move(other); }

TreeGitProcess& TreeGitProcess::operator=(TreeGitProcess&& other) noexcept {
  if (this == &other) return *this;
  close();
  pid_ = std::exchange(other.pid_, -1);
  pidfd_ = std::exchange(other.pidfd_, -1);
  out_fd_ = std::exchange(other.out_fd_, -1);
  reaped_ = std::exchange(other.reaped_, true);
  buffer_ = std::move(other.buffer_);
  filled_ = std::exchange(other.filled_, 0);
  position_ = std::exchange(other.position_, 0);
  end_of_output_ = std::exchange(other.end_of_output_, false);
  command_text_ = std::move(other.command_text_);
  return *this;
}

TreeGitProcess::~TreeGitProcess() { close(); }

void TreeGitProcess::close() {
  close_fd(out_fd_);
  if (!reaped_) {
    ProcessAccess::terminate(*this);
    std::optional<int32_t> ignored;
    (void)reap(pid_, ignored);
    reaped_ = true;
  }
  close_fd(pidfd_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  filled_ = position_ = 0;
}

Result<TreeGitProcess> spawn_git(const GitRepoContext& ctx, const std::vector<std::string>& args) {
  // A write to a pipe whose reader has gone must fail with EPIPE, not end the program.
  static std::once_flag sigpipe_once;
  std::call_once(sigpipe_once, [] { ::signal(SIGPIPE, SIG_IGN); });

  const std::string command = git::command_display_text(args);
  auto start_failed = [&](int err) {
    return git_command_failed_error(command, std::nullopt,
                                    std::string("could not start git: ") + std::strerror(err));
  };

  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return start_failed(errno);

  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
  ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string dir = ctx.working_dir.string();
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
  // Own process group, so ending a listing ends whatever Git started too; default signal
  // dispositions whatever this program does with its own.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&setup.attr, &none);
  ::posix_spawnattr_setsigdefault(&setup.attr, &all);
  ::posix_spawnattr_setpgroup(&setup.attr, 0);
  ::posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = ctx.git_executable.string();
  const bool search_path = program.find('/') == std::string::npos;
  if (!search_path && ctx.git_executable.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(ctx.git_executable, ec);
    if (!ec) program = absolute.string();
  }
  std::vector<std::string> argv_texts;
  argv_texts.reserve(args.size() + 1);
  argv_texts.push_back(program);
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment();
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  pid_t pid = -1;
  const int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &setup.actions,
                                              &setup.attr, argv.data(), envp.data())
                             : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr,
                                             argv.data(), envp.data());
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return start_failed(rc);
  }

  return ProcessAccess::adopt(pid, open_pidfd(pid), out[0], command);
}

}  // namespace vnt::engine::tree
