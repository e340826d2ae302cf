// How the bridge's HTTP server holds its connections, so that no peer can leave the page's
// calls unanswered: every connection runs on a thread of its own (up to a bound), a request
// must have sent its whole head within a few seconds of being due, and event streams are
// limited in number.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace vnt::bridge {

// A request's line and headers must all have arrived this long after the connection was
// accepted, or after a later request's first byte; otherwise it is closed.
inline constexpr std::chrono::seconds kRequestHeadDeadline{5};
// How long a connection that has served a request waits for the next one. Clients keep an
// idle connection for the few seconds the answers' Keep-Alive header offers and may send on
// it until then, late on a busy machine: closing at that same moment would cut a request
// they have just sent.
inline constexpr std::chrono::seconds kKeepAliveIdle{15};
// Bodies above this are refused (413) before they are parsed, as in the window.
inline constexpr std::size_t kMaxBody = 32u * 1024u * 1024u;
// Connections served at once; a later one waits for the first to end.
inline constexpr std::size_t kMaxConnections = 256;
// Event streams open at once; one more is answered 503.
inline constexpr int kMaxEventStreams = 32;

// httplib's server with the connection rules above.
class BridgeServer final : public httplib::Server {
 public:
  BridgeServer();

  // Binds 127.0.0.1:`port` (any free port for 0) with a listen queue deep enough for a burst
  // of connections; the port, or -1 when it cannot be had.
  int bind_loopback(int port);

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool serve_connection(socket_t sock);
};

// One of the bounded event-stream places, held for as long as the stream lives.
class EventStreamSlots {
 public:
  // None when every place is taken.
  std::shared_ptr<void> take();

 private:
  std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vnt::bridge
