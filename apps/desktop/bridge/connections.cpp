#include "connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "vantorel/tasks/tasks.h"

namespace vnt::bridge {
namespace {

using Clock = std::chrono::steady_clock;

// How often a connection waiting for its next request looks whether the server stops.
constexpr std::chrono::milliseconds kStopCheck{50};
// The longest unread body skipped to keep a connection; a longer one ends it.
constexpr std::uint64_t kMaxSkippedBody = 1u << 20;
// A closing connection still reads what its peer sends: closing a socket with unread bytes
// resets the connection, and a peer still writing a refused body then loses the answer it was
// about to read. It reads while the peer keeps sending (a slow peer on a busy machine may take
// seconds for a whole refused body), up to a little more than the largest body and a bound in
// time, and stops once the peer has been silent for the idle span.
constexpr std::chrono::milliseconds kLingerIdle{2000};
constexpr std::chrono::seconds kLingerLongest{30};
constexpr std::uint64_t kLingerBytes = kMaxBody + (1u << 20);

// Waits up to `wait` for `events` on `fd`; true when something happened (an error or a hang-up
// included, which the next read or write then reports).
bool wait_for(int fd, short events, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;
  }
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &size) : ::getsockname(fd, raw, &size)) != 0) return;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (::getnameinfo(raw, size, host.data(), host.size(), service.data(), service.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host.data();
  port = std::atoi(service.data());
}

// One connection's bytes, buffered like httplib's own stream (its line reader takes a byte at
// a time), with the read wait cut short by the deadline of the request head being read.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::chrono::milliseconds read_timeout,
                   std::chrono::milliseconds write_timeout)
      : fd_(fd), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  void expect_head_by(Clock::time_point deadline) {
    head_deadline_ = deadline;
    body_read_ = 0;
  }
  void head_received() { head_deadline_.reset(); }
  // Bytes handed out since the head was received: the body, as far as it was read.
  std::uint64_t body_read() const { return body_read_; }
  bool head_pending() const { return head_deadline_.has_value(); }
  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override {
    if (has_buffered()) return true;
    std::chrono::milliseconds wait = read_timeout_;
    if (head_deadline_) {
      const auto now = Clock::now();
      if (now >= *head_deadline_) return false;
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*head_deadline_ - now));
    }
    return wait_for(fd_, POLLIN, wait) && !(head_deadline_ && Clock::now() >= *head_deadline_);
  }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered()) {
      // Bytes already there are taken at once; only an empty socket is waited for.
      if (head_deadline_ && Clock::now() >= *head_deadline_) return -1;
      ssize_t n = receive(MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!is_readable()) return -1;
        n = receive(0);
      }
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t taken = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, taken);
    begin_ += taken;
    if (!head_deadline_) body_read_ += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // Room in the socket's buffer is used at once; only a full one is waited for.
    ssize_t n = send(ptr, size, MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    if (!is_writable()) return -1;
    return send(ptr, size, 0);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  ssize_t receive(int flags) {
    ssize_t n;
    do n = ::recv(fd_, buffer_.data(), buffer_.size(), flags);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t send(const char* ptr, size_t size, int flags) const {
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL | flags);
    while (n < 0 && errno == EINTR);
    return n;
  }

  int fd_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::optional<Clock::time_point> head_deadline_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t body_read_ = 0;
};

// The body length the head declares; none for a chunked body or an unreadable length.
std::optional<std::uint64_t> declared_body_length(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return std::nullopt;
  if (!req.has_header("Content-Length")) return 0;
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

// Reads past what the handler left of the body (a refused request leaves all of it), so that
// the next request on the connection starts where it should. False when that cannot be done
// (a body of unknown length, or a long one): the connection then ends.
bool skip_unread_body(ConnectionStream& stream, std::optional<std::uint64_t> length) {
  if (!length) return false;
  if (stream.body_read() >= *length) return true;
  std::uint64_t left = *length - stream.body_read();
  if (left > kMaxSkippedBody) return false;
  std::array<char, 4096> discard{};
  while (left > 0) {
    const ssize_t n = stream.read(discard.data(), std::min<std::uint64_t>(left, discard.size()));
    if (n <= 0) return false;
    left -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// A thread per connection from the elastic pool: a connection that waits (an event stream, a
// slow peer) never holds up another.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    // The pool refuses only once it shuts down or cannot start a thread; serving the
    // connection here still closes its socket.
    if (!pool_.spawn(tasks::Task(fn))) fn();
  }
  void shutdown() override { pool_.shutdown(tasks::QueuedTasks::run); }

 private:
  tasks::TaskPool pool_{{.core_workers = 2, .max_workers = kMaxConnections}};
};

std::chrono::milliseconds to_milliseconds(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::microseconds(usec));
}

}  // namespace

BridgeServer::BridgeServer() {
  new_task_queue = [] { return new ConnectionThreads; };
}

int BridgeServer::bind_loopback(int port) {
  if (port == 0) port = bind_to_any_port("127.0.0.1");
  else if (!bind_to_port("127.0.0.1", port)) port = -1;
  // httplib listens with a queue of 5: a sixth connection at once would wait a second for
  // its SYN to be sent again.
  if (port > 0 && ::listen(svr_sock_, SOMAXCONN) != 0) return -1;
  return port;
}

// Ends our side, then reads and drops what the peer still sends until it closes too or the
// linger ends, so that the close never resets a connection whose answer is still unread.
static void close_lingering(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + kLingerLongest;
  std::uint64_t drained = 0;
  std::array<char, 65536> discard{};
  while (drained <= kLingerBytes && Clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (!wait_for(sock, POLLIN, std::min(left, kLingerIdle))) break;
    const ssize_t n = ::recv(sock, discard.data(), discard.size(), 0);
    if (n > 0) {
      drained += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(sock);
}

bool BridgeServer::process_and_close_socket(socket_t sock) {
  const bool served = serve_connection(sock);
  close_lingering(sock);
  return served;
}

bool BridgeServer::serve_connection(socket_t sock) {
  ConnectionStream stream(sock, to_milliseconds(read_timeout_sec_, read_timeout_usec_),
                          to_milliseconds(write_timeout_sec_, write_timeout_usec_));
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // A new connection's wait for its first byte counts against the head's deadline: it ends
    // as surely idle as when it sends its head a byte at a time. Between requests the wait is
    // the longer idle span, and the head's deadline runs from the next request's first byte.
    const bool first = !served;
    const auto idle_until = Clock::now() + (first ? kRequestHeadDeadline : kKeepAliveIdle);
    while (!stream.has_buffered() && !wait_for(sock, POLLIN, kStopCheck)) {
      if (svr_sock_ == INVALID_SOCKET || Clock::now() >= idle_until) return served;
    }
    if (svr_sock_ == INVALID_SOCKET) return served;
    const auto due = first ? idle_until : Clock::now() + kRequestHeadDeadline;
    stream.expect_head_by(due);
    bool connection_closed = false;
    std::optional<std::uint64_t> body_length;
    served = process_request(stream, left == 1, connection_closed, [&](httplib::Request& req) {
      stream.head_received();
      body_length = declared_body_length(req);
    });
    // A head that never arrived whole has been answered 400 at most; what follows it on the
    // connection is no request either.
    if (!served || connection_closed || stream.head_pending()) break;
    if (!skip_unread_body(stream, body_length)) break;
  }
  return served;
}

std::shared_ptr<void> EventStreamSlots::take() {
  auto open = open_;
  if (open->fetch_add(1) >= kMaxEventStreams) {
    open->fetch_sub(1);
    return nullptr;
  }
  return std::shared_ptr<void>(open.get(), [open](void*) { open->fetch_sub(1); });
}

}  // namespace vnt::bridge
