// Peers no page would be: requests whose head trickles in a byte at a time and event streams
// kept open. Neither may leave the page's calls unanswered, and neither may hold the server
// for ever.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "bridge_session.h"
#include "catalogued_bridge.h"
#include "connections.h"

namespace vnt::bridge::testing {
namespace {

// Bounds that only a hang reaches; the bridge answers in milliseconds.
constexpr auto kAnswerBound = std::chrono::seconds(30);

// One TCP connection to the bridge that sends exactly what it is told.
class RawPeer {
 public:
  explicit RawPeer(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  // False once the connection refused a byte (reset or closed for writing).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Takes in what has arrived without waiting; true once the bridge has closed the connection.
  bool closed_by_bridge() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return true;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  const std::string& received() {
    (void)closed_by_bridge();
    return received_;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

std::string host_header(const BridgeSession& bridge) {
  return "Host: 127.0.0.1:" + std::to_string(bridge.port()) + "\r\n";
}

TEST(BridgeConnectionsTest, HalfOpenRequestsAreCutAndLeaveCallsAnswered) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  // More than any fixed pool of workers, each sending its head a byte a second, slower than a
  // whole head may take but faster than a single read's time-out.
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 16; ++i) {
    peers.push_back(std::make_unique<RawPeer>(bridge.port()));
    ASSERT_TRUE(peers.back()->connected());
    peers.back()->send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) + "X-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& peer : peers) peer->send("a");
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  IpcAnswer ping = bridge.call("core_ping", "{}", kAnswerBound);
  EXPECT_TRUE(ping.ok) << ping.body;
  // Each is closed once its head is overdue, however steadily its bytes come.
  EXPECT_TRUE(vnt::testing::eventually([&] {
    for (auto& peer : peers)
      if (!peer->closed_by_bridge()) return false;
    return true;
  }));
  done = true;
  trickle.join();
  for (auto& peer : peers) EXPECT_EQ(peer->received().find("200 OK"), std::string::npos);
}

// A refused request leaves its body unread; the next request on the same connection must still
// be read from its own first byte.
TEST(BridgeConnectionsTest, ARefusedRequestsBodyIsNotReadAsTheNextRequest) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  RawPeer peer(bridge.port());
  ASSERT_TRUE(peer.connected());
  const std::string body = "{\"unread\":true}";
  peer.send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) + "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
  peer.send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) + "Authorization: Bearer " +
            bridge.token() + "\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_TRUE(vnt::testing::eventually([&] {
    return peer.received().find(R"({"ok":true,"value":null})") != std::string::npos;
  }, kAnswerBound)) << peer.received();
  EXPECT_TRUE(peer.received().starts_with("HTTP/1.1 401")) << peer.received();
}

// A client may send on a kept connection until the idle time the answers offered has passed,
// later on a busy machine; the bridge must not close it at the same moment.
TEST(BridgeConnectionsTest, AKeptConnectionServesARequestSentAfterTheHeadDeadline) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  RawPeer peer(bridge.port());
  ASSERT_TRUE(peer.connected());
  const std::string ping = "POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) +
                           "Authorization: Bearer " + bridge.token() +
                           "\r\nContent-Length: 2\r\n\r\n{}";
  const std::string answer = R"({"ok":true,"value":null})";
  auto answers = [&] {
    std::size_t n = 0;
    for (std::size_t at = peer.received().find(answer); at != std::string::npos;
         at = peer.received().find(answer, at + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(peer.send(ping));
  ASSERT_TRUE(vnt::testing::eventually([&] { return answers() == 1; }, kAnswerBound));
  std::this_thread::sleep_for(kRequestHeadDeadline + std::chrono::seconds(1));
  ASSERT_FALSE(peer.closed_by_bridge());
  ASSERT_TRUE(peer.send(ping));
  EXPECT_TRUE(vnt::testing::eventually([&] { return answers() == 2; }, kAnswerBound))
      << peer.received();
}

// A refused request whose body is too long to skip ends its connection; a peer still writing
// that body, slower than the bridge's idle span in total but never idle that long, must not
// have its connection reset under it (a client then loses the answer it has not read yet).
TEST(BridgeConnectionsTest, AClosingConnectionReadsTheRefusedBodyWhileItKeepsComing) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  RawPeer peer(bridge.port());
  ASSERT_TRUE(peer.connected());
  constexpr std::size_t kPiece = 256u * 1024u;
  constexpr int kPieces = 16;
  ASSERT_TRUE(peer.send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) +
                        "Content-Length: " + std::to_string(kPiece * kPieces) + "\r\n\r\n"));
  const std::string piece(kPiece, 'x');
  for (int i = 0; i < kPieces; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(peer.send(piece)) << "piece " << i << " was refused";
  }
  EXPECT_TRUE(vnt::testing::eventually([&] { return peer.closed_by_bridge(); }, kAnswerBound));
  EXPECT_TRUE(peer.received().starts_with("HTTP/1.1 401")) << peer.received();
}

// An oversized body is read to its end and refused with keep-alive; the connection must then
// still serve the next request, not end under a peer that may still be writing that body.
TEST(BridgeConnectionsTest, AnOversizedBodyIsRefusedAndTheConnectionStaysInStep) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  RawPeer peer(bridge.port());
  ASSERT_TRUE(peer.connected());
  const std::string auth = "Authorization: Bearer " + bridge.token() + "\r\n";
  peer.send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) + auth + "Content-Length: " +
            std::to_string(kMaxBody + 1) + "\r\n\r\n");
  const std::string chunk(1u << 20, 'x');
  for (std::size_t left = kMaxBody + 1; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    peer.send(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  peer.send("POST /ipc/core_ping HTTP/1.1\r\n" + host_header(bridge) + auth +
            "Content-Length: 2\r\n\r\n{}");
  EXPECT_TRUE(vnt::testing::eventually([&] {
    return peer.received().find(R"({"ok":true,"value":null})") != std::string::npos;
  }, kAnswerBound)) << peer.received();
  EXPECT_TRUE(peer.received().starts_with("HTTP/1.1 413")) << peer.received();
}

TEST(BridgeConnectionsTest, EventStreamsRunBesideCallsUpToTheirBound) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  const std::string request = "GET /events?label=main HTTP/1.1\r\n" + host_header(bridge) +
                              "Authorization: Bearer " + bridge.token() + "\r\n\r\n";
  auto open_stream = [&] {
    auto peer = std::make_unique<RawPeer>(bridge.port());
    peer->send(request);
    vnt::testing::eventually([&] { return peer->received().starts_with("HTTP/1.1 "); });
    return peer;
  };
  std::vector<std::unique_ptr<RawPeer>> streams;
  for (int i = 0; i < kMaxEventStreams; ++i) {
    streams.push_back(open_stream());
    ASSERT_TRUE(streams.back()->received().starts_with("HTTP/1.1 200")) << "stream " << i;
  }
  auto refused = open_stream();
  EXPECT_TRUE(refused->received().starts_with("HTTP/1.1 503")) << refused->received();

  IpcAnswer ping = bridge.call("core_ping", "{}", kAnswerBound);
  EXPECT_TRUE(ping.ok) << ping.body;

  // A stream that ends gives its place back.
  streams.pop_back();
  EXPECT_TRUE(vnt::testing::eventually([&] {
    return open_stream()->received().starts_with("HTTP/1.1 200");
  }));
}

// An event sent while no stream is open (a page connecting, or reconnecting after a failed
// write) reaches the stream that resumes from the last event it saw; a new stream starts at
// the end of the log and says where at once.
class EventStreamTest : public CataloguedBridgeTest {
 protected:
  std::unique_ptr<RawPeer> open_stream(const std::string& extra_headers = "") {
    auto peer = std::make_unique<RawPeer>(bridge_.port());
    peer->send("GET /events?label=main HTTP/1.1\r\n" + host_header(bridge_) + "Authorization: Bearer " +
               bridge_.token() + "\r\n" + extra_headers + "\r\n");
    return peer;
  }
};

TEST_F(EventStreamTest, AStreamResumesRightAfterTheLastEventItSaw) {
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  ::vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo);
  ASSERT_TRUE(bridge_.call("repository_status", with_repo(id)).ok);  // the baseline
  const std::size_t seen = bridge_.events().size();

  // Announced by the status read, with no stream open.
  repo.git({"branch", "topic"});
  ASSERT_TRUE(bridge_.call("repository_status", with_repo(id)).ok);
  const std::vector<LoggedEvent> missed = bridge_.events(seen);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].event, "repository-changed");

  auto resumed = open_stream("Last-Event-ID: " + std::to_string(seen) + "\r\n");
  const std::string frame = "id: " + std::to_string(seen + 1) + "\ndata: {\"event\":\"repository-changed\"";
  EXPECT_TRUE(vnt::testing::eventually([&] { return resumed->received().find(frame) != std::string::npos; },
                                       kAnswerBound))
      << resumed->received();

  auto fresh = open_stream();
  const std::string hello = "id: " + std::to_string(bridge_.events().size()) + "\n\n";
  EXPECT_TRUE(vnt::testing::eventually([&] { return fresh->received().find(hello) != std::string::npos; },
                                       kAnswerBound))
      << fresh->received();
  EXPECT_EQ(fresh->received().find("data: "), std::string::npos) << fresh->received();
}

}  // namespace
}  // namespace vnt::bridge::testing
