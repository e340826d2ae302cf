// A fake hosting provider for the tests: an HTTPS server on a loopback address with an
// ephemeral port, whose routes are scripted per method and path, and which records every
// request it receives. Besides plain answers it can send gzip bodies, an endless gzip
// stream, a body shorter than its declared length, and no answer at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/test_ca.h"

namespace httplib {
class SSLServer;
struct Response;
}

namespace vnt::fakes {

struct ProviderReply {
  int status = 200;
  std::string body{};
  // Sent as given, after the status line (Location, Link, Retry-After, ...).
  std::vector<std::pair<std::string, std::string>> headers{};
  // Not one that the server library would compress by itself.
  std::string content_type = "application/json; charset=utf-8";
  // The body goes out gzip-compressed, with "Content-Encoding: gzip".
  bool gzip = false;
  // The whole length is declared, but only this many bytes are sent before the connection
  // is closed.
  std::optional<std::size_t> cut_after{};
  // A gzip stream of zeros that never ends; the body is ignored.
  bool endless_gzip = false;
  // No answer at all: the request is held until the server is reset or destroyed.
  bool silent = false;
  // The whole length is declared and this many bytes are sent; the rest is held back until
  // the server is reset or destroyed, when the connection is closed short of the length.
  std::optional<std::size_t> hold_after{};
  // The head waits this long (cut short when the server is reset or destroyed).
  std::chrono::milliseconds delay_head{0};
  // The head waits until `release_held_heads` is called (or the server is reset or
  // destroyed): for a test that must act while the request is surely unanswered.
  bool held_head = false;
  // The body goes out one byte at a time with this pause before each, its length declared.
  std::optional<std::chrono::milliseconds> trickle{};
  // With `trickle`: the body's bytes are sent again and again without end, chunked, until
  // the client goes away or the server is reset or destroyed.
  bool endless = false;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // the request target as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The client's port of the connection that carried the request.
  int client_port = 0;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

class ProviderServer {
 public:
  // Listens on `address` (one of the names of `certificates`, such as 127.0.0.2).
  explicit ProviderServer(std::string address = "127.0.0.1",
                          const TestCertificates& certificates = loopback_certificates());
  ~ProviderServer();
  ProviderServer(const ProviderServer&) = delete;
  ProviderServer& operator=(const ProviderServer&) = delete;

  // Scripts the route of `method` ("GET", "POST", "PUT", "PATCH" or "DELETE") and `path`
  // (without the query, or with one: see below), replacing what was there: `serve` answers
  // every request the same,
  // `serve_once` the next one only, `serve_sequence` the next ones in order. A request
  // without a scripted answer gets the unscripted reply: 404 with the body "no scripted
  // reply" unless `answer_unscripted` chose another. A path with a query ("/user/repos?page=2")
  // answers only requests to that path whose query holds each of its parameters with that
  // value (compared as sent), and wins over the route of the plain path; of several such
  // routes, the one naming the most parameters.
  void serve(const std::string& method, const std::string& path, ProviderReply reply);
  void serve_once(const std::string& method, const std::string& path, ProviderReply reply);
  void serve_sequence(const std::string& method, const std::string& path,
                      std::vector<ProviderReply> replies);

  // "https://{address}:{port}", and that followed by `path`.
  std::string origin() const;
  std::string url(std::string_view path) const;
  uint16_t port() const { return port_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }

  void answer_unscripted(ProviderReply reply);
  // Asked, outside the server's lock, for every request that no scripted route answers: its
  // reply is sent, and none leaves the request unscripted. Called on the server's threads.
  using Fallback = std::function<std::optional<ProviderReply>(const RecordedRequest&)>;
  void answer_unmatched_with(Fallback fallback);

  // Every request received so far, in order, answered or not.
  std::vector<RecordedRequest> requests() const;
  // Those of them that found no scripted answer.
  std::vector<RecordedRequest> unscripted_requests() const;

  // Forgets every scripted route and recorded request, and lets every held answer go.
  void reset();
  // Lets every `held_head` answer go, those still to come too, until the next reset.
  void release_held_heads();

  // Refusing: every held answer goes, the listener closes and a connection to the port is
  // refused, as to a server that is down; scripts and records stay. Accepting again listens
  // on the same port. A port taken meanwhile fails the current test.
  void refuse_connections(bool refuse);

 private:
  struct Route {
    std::deque<ProviderReply> replies;
    bool repeat = false;  // the last reply stays
  };
  void script(const std::string& method, const std::string& path, Route route);
  using Query = std::vector<std::pair<std::string, std::string>>;
  // The reply of the route that answers the request; called with `mutex_` held.
  std::optional<ProviderReply> next_reply(const std::string& method, const std::string& path,
                                          const Query& query);
  void answer(ProviderReply reply, uint64_t generation, httplib::Response& res);
  // Blocks until the server is reset after `generation`, or stops; with a limit, returns
  // after it at the latest. True when it returned for a reset or the stop.
  bool hold(uint64_t generation,
            std::optional<std::chrono::milliseconds> limit = std::nullopt);
  void listen_on_thread();

  std::string address_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::mutex listener_mutex_;  // over the listener's stop and start, and `refusing_`
  bool refusing_ = false;
  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  bool heads_released_ = false;
  uint64_t generation_ = 0;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<RecordedRequest> unscripted_;
  ProviderReply unscripted_reply_;
  Fallback fallback_;
};

// A port of a loopback address that nobody listens on: bound and never listening, so that a
// connection is refused and no other server can take the port while the object lives.
class ClosedPort {
 public:
  explicit ClosedPort(const std::string& address = "127.0.0.3");
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  uint16_t port() const { return port_; }
  // "https://{address}:{port}" followed by `path`.
  std::string url(std::string_view path) const;

 private:
  std::string address_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// `data` compressed as one gzip member.
std::string gzip_compress(std::string_view data);

}  // namespace vnt::fakes
