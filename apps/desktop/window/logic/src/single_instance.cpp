/*
 * Decides who is the first start with a non-blocking flock on a file in a private folder. The
 * holder binds a socket and serves it on a thread until the destructor writes to a wake pipe. A
 * start that finds the lock taken connects instead, sends the hello line and waits for the
 * acknowledgement. The kernel releases the lock when the holder ends, even by a crash, so only a
 * stale socket file can remain, and the next holder removes it.
 */
#include "vantorel/window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "vantorel/files/files.h"

namespace vnt::window {
namespace {

constexpr std::string_view kLockName = "instance.lock";
constexpr std::string_view kSocketName = "instance.sock";
// Both sides compare the full text including the newline, so a changed word breaks the exchange
// with a running instance that still uses the old one.
constexpr std::string_view kHello = "activate\n";
constexpr std::string_view kAck = "ok\n";
// Bounds that only a hung peer reaches.
constexpr int kPeerWaitMs = 5000;
// Fifty attempts with a pause of 100 ms give the running instance about five seconds to start
// listening.
constexpr int kConnectAttempts = 50;
constexpr auto kConnectPause = std::chrono::milliseconds(100);

std::string system_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + files::error_text(error);
}

// An existing folder is accepted by mkdir's EEXIST, so the checks below cover new and found
// folders alike. lstat does not follow a symbolic link, which therefore fails the folder test.
// Mode 0750 leaves 050 under the mask 077 and is refused; 0700 leaves 0.
Expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_text("cannot create the instance folder", folder, errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return system_text("cannot inspect the instance folder", folder, errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return "the instance folder '" + folder.string() +
           "' is not a private folder of this user; remove it and start again";
  return {};
}

Expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit too: on Linux sun_path has 108 bytes, so 107 characters is the
  // longest path.
  if (text.size() >= sizeof address.sun_path)
    return "the instance socket path '" + text + "' is too long";
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Reads until a newline or `limit` bytes, waiting at most kPeerWaitMs for each read.
std::string read_line(int fd, std::size_t limit) {
  std::string out;
  // One read may bring only part of a line. The limit is checked between reads, so the result can
  // exceed it by up to 255 bytes. A timeout, a closed peer or an error returns what has arrived,
  // and the callers' exact comparison then rejects an incomplete line.
  while (out.size() < limit && (out.empty() || out.back() != '\n')) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPeerWaitMs) <= 0) break;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

Expected<void, std::string> hand_over(const std::filesystem::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return address.error();
  int last_error = 0;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // Each attempt takes a new socket, because the state of one after a failed connect is
    // unspecified. The old one closes at the end of its round.
    files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return system_text("cannot open a socket for", socket_path, errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      // The running instance may hold the lock but not listen yet.
      last_error = errno;
      std::this_thread::sleep_for(kConnectPause);
      continue;
    }
    // Only connecting is retried. Once connected, a failed send or a wrong answer ends the
    // hand-over with an error.
    if (!files::write_all(fd.get(), kHello))
      return system_text("cannot reach the running Vantorel through", socket_path, errno);
    if (read_line(fd.get(), kAck.size()) != kAck)
      return "the running Vantorel did not answer through '" + socket_path.string() + "'";
    return {};
  }
  return system_text("the running Vantorel could not be reached through", socket_path, last_error);
}

}  // namespace

std::filesystem::path single_instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute())
    return std::filesystem::path(runtime) / "dev.vantorel.app";
  // The user id keeps users who share /tmp in separate folders.
  return std::filesystem::path("/tmp") / ("dev.vantorel.app-" + std::to_string(::getuid()));
}

// Filled before the thread starts and then read by serve() without a lock. The descriptors close
// when this is freed, which the destructor allows only after joining the thread.
struct InstanceListener::State {
  files::UniqueFd lock;
  files::UniqueFd listener;
  files::UniqueFd wake_read;
  files::UniqueFd wake_write;
  std::filesystem::path socket_path;
  std::function<void()> on_second_instance;
  std::thread thread;

  void serve() {
    for (;;) {
      // No timeout is needed: the wake pipe is what ends an idle wait.
      pollfd p[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the listener, so shutdown goes ahead of connections still waiting.
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      files::UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      // Only this user's own later starts may bring the window forward.
      ucred cred{};
      socklen_t size = sizeof cred;
      if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
          cred.uid != ::getuid())
        continue;
      if (read_line(peer.get(), 4096) != kHello) continue;
      // The acknowledgement follows the callback, so a later start ends only after it has
      // returned. A callback that takes longer than kPeerWaitMs makes that start report that there
      // was no answer.
      on_second_instance();
      (void)files::write_all(peer.get(), kAck);
    }
  }
};

InstanceListener::InstanceListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceListener::~InstanceListener() {
  (void)files::write_all(state_->wake_write.get(), "x");
  // The thread must end before its State is freed. The lock is still held while the socket file is
  // removed below, so a new first start cannot lose a socket it has just bound.
  if (state_->thread.joinable()) state_->thread.join();
  ::unlink(state_->socket_path.c_str());
}

Expected<InstanceClaim, std::string> claim_single_instance(const std::filesystem::path& folder,
                                                           std::function<void()> on_second_instance) {
  if (auto ready = ensure_private_folder(folder); !ready) return ready.error();
  const std::filesystem::path lock_path = folder / kLockName;
  const std::filesystem::path socket_path = folder / kSocketName;

  // A child that inherited this descriptor would keep the lock alive after this process ends,
  // which O_CLOEXEC prevents across exec. O_NOFOLLOW refuses a symbolic link in the file's place.
  files::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return system_text("cannot open the instance lock", lock_path, errno);
  // LOCK_NB returns at once, and EWOULDBLOCK is the one error that means another start holds the
  // lock.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return system_text("cannot lock", lock_path, errno);
    if (auto handed = hand_over(socket_path); !handed) return handed.error();
    return InstanceClaim{};
  }

  auto address = socket_address(socket_path);
  if (!address) return address.error();
  // A socket left by a start that died is stale: the lock proves nobody listens on it.
  ::unlink(socket_path.c_str());
  files::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return system_text("cannot open a socket for", socket_path, errno);
  // bind fails on a path that exists, so the stale file has to go first. Connections made before
  // serve() accepts them wait in the queue of 8.
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.get(), 8) != 0)
    return system_text("cannot listen on", socket_path, errno);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return system_text("cannot make a pipe for", socket_path, errno);

  auto state = std::make_unique<InstanceListener::State>();
  state->lock = std::move(lock);
  state->listener = std::move(listener);
  state->wake_read = files::UniqueFd(wake[0]);
  state->wake_write = files::UniqueFd(wake[1]);
  state->socket_path = socket_path;
  state->on_second_instance = std::move(on_second_instance);
  // State lives on the heap, so this pointer stays valid when the unique_ptr moves into the
  // listener.
  InstanceListener::State* raw = state.get();
  state->thread = std::thread([raw] { raw->serve(); });
  InstanceClaim claim;
  claim.primary = std::make_unique<InstanceListener>(std::move(state));
  return claim;
}

}  // namespace vnt::window
