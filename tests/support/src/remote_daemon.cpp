/*
 * Serves repositories from a temporary folder through a real git daemon on a loopback port. The
 * constructor picks a port, spawns the daemon with its output in a log file, and polls that log
 * for the readiness message. The same log later gives the connection count. publish_bare() puts a
 * repository under the served folder, where url() with the same name reaches it.
 */
#include "vantorel/testing/remote_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vantorel/files/files.h"

extern char** environ;

namespace vnt::testing {
namespace {

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket closes on return, so the number is not reserved.
uint16_t free_loopback_port() {
  const files::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("bind failed");
  return ntohs(addr.sin_port);
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// or the search would never move on.
int count_occurrences(const std::string& text, std::string_view needle) {
  int n = 0;
  for (std::size_t pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

}  // namespace

uint16_t closed_loopback_port() { return free_loopback_port(); }

RemoteDaemon::RemoteDaemon() : base_(dir_ / "served"), log_path_(dir_ / "daemon.log") {
  std::filesystem::create_directories(base_);
  // A port picked a moment ago can be taken by another test in between: try a few.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = free_loopback_port();
    // With --export-all a repository needs no marker file to be served, and --verbose makes the
    // daemon log its connections.
    std::vector<std::string> args = {
        "git", "daemon", "--verbose", "--export-all", "--reuseaddr", "--listen=127.0.0.1",
        "--port=" + std::to_string(port_), "--log-destination=stderr",
        "--base-path=" + base_.string(), base_.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncation clears the previous attempt's messages, so the search below sees only this
    // daemon's log.
    posix_spawn_file_actions_addopen(&actions, 1, log_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order: descriptor 1 must already be the log when it is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the daemon the leader of a new group whose id is its pid, so a negative pid
    // signals it with its children and spares the test process.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "git", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("could not start git daemon");

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool reaped = false;
    while (std::chrono::steady_clock::now() < until) {
      // The daemon writes this after its sockets are listening, so clients can connect from now
      // on.
      if (log().find("Ready to rumble") != std::string::npos) {
        pid_ = pid;
        break;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {  // could not listen; retry
        // The pid is gone once reaped; this keeps the cleanup below from signalling it.
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running but not ready after ten seconds: end it before another attempt starts.
    if (pid_ < 0 && !reaped) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("git daemon did not start: " + log());
}

RemoteDaemon::~RemoteDaemon() {
  // The whole group, connection children included, while the unreaped daemon keeps its
  // process-group id from being reused.
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::string RemoteDaemon::url(std::string_view repo) const {
  return "git://127.0.0.1:" + std::to_string(port_) + "/" + std::string(repo);
}

std::string RemoteDaemon::log() const {
  std::error_code ec;
  // The log may not exist yet, which counts as empty.
  if (!std::filesystem::exists(log_path_, ec)) return {};
  return read_file(log_path_);
}

int RemoteDaemon::connection_count() const { return count_occurrences(log(), "Connection from"); }

void publish_bare(const RemoteDaemon& daemon, const GitRepo& source,
                  std::string_view name) {
  auto result = run_process(
      {"git", "clone", "-q", "--bare", source.root().string(), (daemon.base() / name).string()},
      daemon.base(), source.env());
  if (result.exit_code != 0) throw std::runtime_error("bare clone failed: " + result.err);
}

}  // namespace vnt::testing
