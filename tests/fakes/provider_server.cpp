/*
 * Answers HTTPS requests with replies the tests script, on the library's worker threads. The
 * handler records a request and looks for a scripted reply in one locked step, then tries the
 * fallback, then takes the unscripted reply; `answer` shapes the response. Waiting answers sleep
 * on `stopping_changed_` and remember the generation their request was recorded in, so raising
 * `generation_` or setting `stopping_`, followed by a notify, frees them. That has to happen
 * before `server_->stop()` and the join, or a waiting worker would keep the listener's thread
 * alive.
 */
#include "fakes/provider_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

namespace vnt::fakes {
namespace {

// The sizes are compared first because `std::equal` reads as many characters from `b` as `a` has.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// A gzip stream of zeros, produced a piece at a time for as long as the client reads.
class EndlessGzip {
 public:
  EndlessGzip() { deflateInit2(&stream_, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); }
  ~EndlessGzip() { deflateEnd(&stream_); }
  EndlessGzip(const EndlessGzip&) = delete;
  EndlessGzip& operator=(const EndlessGzip&) = delete;

  // Each call compresses another 1 MiB of zeros into the same stream, so the pieces joined
  // together stay one gzip member; its trailer never comes because `Z_FINISH` is never passed.
  std::string next_piece() {
    static const std::string zeros(1 << 20, '\0');
    std::string out(64 << 10, '\0');
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream_.avail_in = static_cast<uInt>(zeros.size());
    std::string piece;
    while (stream_.avail_in > 0) {
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      deflate(&stream_, Z_NO_FLUSH);
      piece.append(out.data(), out.size() - stream_.avail_out);
    }
    // Flush so that the client can inflate what it has so far.
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    // One call is enough: deflate shrinks 1 MiB of zeros to roughly 1 KiB, far below the 64 KiB of
    // room.
    deflate(&stream_, Z_SYNC_FLUSH);
    piece.append(out.data(), out.size() - stream_.avail_out);
    return piece;
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::string gzip_compress(std::string_view data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound leaves room for the whole result, so a single `Z_FINISH` call completes the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

ClosedPort::ClosedPort(const std::string& address) : address_(address) {
  // Close-on-exec keeps a program started by a test from inheriting the socket and holding the
  // port after this object is gone.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = 0;
  EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &bound.sin_addr), 1) << address;
  EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0) << address;
  socklen_t length = sizeof bound;
  EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  port_ = ntohs(bound.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ClosedPort::url(std::string_view path) const {
  return "https://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

ProviderServer::ProviderServer(std::string address, const TestCertificates& certificates)
    : address_(std::move(address)), ca_file_(certificates.ca_file()) {
  unscripted_reply_.status = 404;
  unscripted_reply_.body = "no scripted reply";
  unscripted_reply_.content_type = "text/plain; charset=utf-8";
  server_ = std::make_unique<httplib::SSLServer>(certificates.certificate_file().c_str(),
                                                 certificates.key_file().c_str());
  // A reply's head and body leave in one go, not held back for the client's delayed ack.
  server_->set_tcp_nodelay(true);
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    uint64_t generation = 0;
    RecordedRequest recorded{req.method, req.target, {}, req.body, req.remote_port};
    for (const auto& [name, value] : req.headers) recorded.headers.emplace_back(name, value);
    Query query(req.params.begin(), req.params.end());
    std::optional<ProviderReply> found;
    {
      // Recorded and answered in one step: requests take a route's replies in the order they
      // are recorded, so a test that saw the first one arrive knows which reply it has.
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
      // Read under the same lock as the record, so a reset that comes before the answer starts to
      // wait still frees it.
      generation = generation_;
      found = next_reply(req.method, req.path, query);
    }
    if (!found) {
      Fallback fallback;
      {
        // Copied under the lock and called without it, so a fallback may itself call methods that
        // lock `mutex_`, such as `serve` or `requests`.
        std::lock_guard lock(mutex_);
        fallback = fallback_;
      }
      if (fallback) found = fallback(recorded);
    }
    if (!found) {
      std::lock_guard lock(mutex_);
      unscripted_.push_back(std::move(recorded));
      found = unscripted_reply_;
    }
    // Called unlocked: `hold` takes `mutex_` itself, and other requests must be served while this
    // one waits.
    answer(std::move(*found), generation, res);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Patch(".*", handle);
  server_->Delete(".*", handle);
  const int port = server_->bind_to_any_port(address_);
  EXPECT_GT(port, 0) << "cannot listen on " << address_;
  port_ = static_cast<uint16_t>(port);
  listen_on_thread();
}

// The server must be bound and `thread_` joined or not yet started, as assigning over a joinable
// thread ends the program. Waiting for `is_running` keeps a stop that follows from coming before
// the listener's loop.
void ProviderServer::listen_on_thread() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  vnt::testing::eventually([this] { return server_->is_running(); });
}

void ProviderServer::refuse_connections(bool refuse) {
  std::lock_guard listening(listener_mutex_);
  // Without this, refusing twice would join an already joined thread, and accepting twice would
  // start a second listener.
  if (refuse == refusing_) return;
  refusing_ = refuse;
  if (refuse) {
    // Held answers would keep the listener's workers, and so its thread, from ending.
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    stopping_changed_.notify_all();
    server_->stop();
    thread_.join();
    return;
  }
  EXPECT_TRUE(server_->bind_to_port(address_, port_)) << "port " << port_ << " was taken meanwhile";
  listen_on_thread();
}

// The order of the cases decides which settings win: `silent` before any body, `endless_gzip`
// before `trickle`, and both before a cut. Body providers run after this method returns, so they
// own what they send through shared pointers and copy the rest.
void ProviderServer::answer(ProviderReply reply, uint64_t generation, httplib::Response& res) {
  if (reply.delay_head.count() > 0) hold(generation, reply.delay_head);
  if (reply.held_head) {
    std::unique_lock lock(mutex_);
    stopping_changed_.wait(lock, [&] {
      return stopping_ || generation_ != generation || heads_released_;
    });
  }
  if (reply.silent) {
    hold(generation);
    res.status = 503;
    return;
  }
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (reply.endless_gzip) {
    res.set_header("Content-Encoding", "gzip");
    // Shared because the provider is stored as a copyable `std::function`, while `EndlessGzip`
    // cannot be copied.
    auto stream = std::make_shared<EndlessGzip>();
    res.set_chunked_content_provider("application/octet-stream",
                                     [stream](size_t, httplib::DataSink& sink) {
                                       const std::string piece = stream->next_piece();
                                       return sink.write(piece.data(), piece.size());
                                     });
    return;
  }
  std::string body = reply.gzip ? gzip_compress(reply.body) : std::move(reply.body);
  if (reply.gzip) res.set_header("Content-Encoding", "gzip");
  if (reply.trickle) {
    // An empty body becomes one space, since the modulo below needs a size above zero; a declared
    // length is then 1.
    auto shared = std::make_shared<std::string>(body.empty() ? std::string(" ") : std::move(body));
    const auto pause = *reply.trickle;
    auto one_byte = [this, shared, pause, generation](size_t offset, httplib::DataSink& sink) {
      if (hold(generation, pause)) return false;
      // The modulo matters when the body repeats: with "abc", offset 4 sends index 1, "b". With a
      // declared length the offset stays below the size.
      return sink.write(shared->data() + offset % shared->size(), 1);
    };
    if (reply.endless) {
      res.set_chunked_content_provider(reply.content_type.c_str(),
                                       [one_byte](size_t offset, httplib::DataSink& sink) {
                                         return one_byte(offset, sink);
                                       });
    } else {
      res.set_content_provider(shared->size(), reply.content_type.c_str(),
                               [one_byte](size_t offset, size_t, httplib::DataSink& sink) {
                                 return one_byte(offset, sink);
                               });
    }
    return;
  }
  const std::optional<std::size_t> cut_after = reply.hold_after ? reply.hold_after : reply.cut_after;
  if (!cut_after) {
    res.set_content(body, reply.content_type.c_str());
    return;
  }
  auto shared = std::make_shared<std::string>(std::move(body));
  // A cut past the end is clamped: 50 on a body of 10 gives 10, all of it is sent, and no cut or
  // hold follows.
  const std::size_t cut = std::min(*cut_after, shared->size());
  const bool held = reply.hold_after.has_value();
  res.set_content_provider(
      shared->size(), reply.content_type.c_str(),
      [this, shared, cut, held, generation](size_t offset, size_t, httplib::DataSink& sink) {
        // With 10 bytes and a cut of 4, the first call sends 4 and the next, at offset 4, gets to
        // the lines below.
        if (offset < cut) return sink.write(shared->data() + offset, cut - offset);
        if (held) hold(generation);
        return false;  // closes the connection short of the length
      });
}

ProviderServer::~ProviderServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  std::lock_guard listening(listener_mutex_);
  // `refuse_connections` has already stopped the listener and joined its thread; a second join
  // would throw.
  if (refusing_) return;
  server_->stop();
  thread_.join();
}

// The condition is checked before sleeping, so a reset that came first returns at once. `wait_for`
// gives false when the limit ran out, which `trickle` takes as leave to send its next byte.
bool ProviderServer::hold(uint64_t generation, std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock lock(mutex_);
  auto released = [&] { return stopping_ || generation_ != generation; };
  if (!limit) {
    stopping_changed_.wait(lock, released);
    return true;
  }
  return stopping_changed_.wait_for(lock, *limit, released);
}

void ProviderServer::answer_unscripted(ProviderReply reply) {
  std::lock_guard lock(mutex_);
  unscripted_reply_ = std::move(reply);
}

void ProviderServer::answer_unmatched_with(Fallback fallback) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(fallback);
}

std::vector<RecordedRequest> ProviderServer::unscripted_requests() const {
  std::lock_guard lock(mutex_);
  return unscripted_;
}

// The fallback and the unscripted reply stay as set.
void ProviderServer::reset() {
  {
    std::lock_guard lock(mutex_);
    routes_.clear();
    requests_.clear();
    unscripted_.clear();
    heads_released_ = false;
    ++generation_;
  }
  stopping_changed_.notify_all();
}

// Sets a flag and leaves the generation alone, so that silent and trickled answers keep waiting.
void ProviderServer::release_held_heads() {
  {
    std::lock_guard lock(mutex_);
    heads_released_ = true;
  }
  stopping_changed_.notify_all();
}

void ProviderServer::script(const std::string& method, const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  // The key keeps the query as scripted, so "/a" and "/a?p=1" are separate routes. Replacing a
  // route drops its unsent replies.
  routes_[{method, path}] = std::move(route);
}

void ProviderServer::serve(const std::string& method, const std::string& path,
                           ProviderReply reply) {
  script(method, path, Route{{std::move(reply)}, true});
}

void ProviderServer::serve_once(const std::string& method, const std::string& path,
                                ProviderReply reply) {
  script(method, path, Route{{std::move(reply)}, false});
}

void ProviderServer::serve_sequence(const std::string& method, const std::string& path,
                                    std::vector<ProviderReply> replies) {
  script(method, path, Route{{std::make_move_iterator(replies.begin()),
                              std::make_move_iterator(replies.end())},
                             false});
}

namespace {

// A scripted route's path and the parameters its query names.
std::pair<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>> route_parts(std::string_view scripted) {
  // "/user/repos?page=2&all" gives "/user/repos" with ("page", "2") and ("all", ""). The views
  // point into `scripted`, whose characters must outlive them.
  const auto mark = scripted.find('?');
  std::vector<std::pair<std::string_view, std::string_view>> wanted;
  if (mark == std::string_view::npos) return {scripted, wanted};
  std::string_view rest = scripted.substr(mark + 1);
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const auto equals = pair.find('=');
    wanted.emplace_back(pair.substr(0, equals), equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return {scripted.substr(0, mark), wanted};
}

}  // namespace

std::optional<ProviderReply> ProviderServer::next_reply(const std::string& method,
                                                        const std::string& path, const Query& query) {
  Route* best = nullptr;
  std::size_t best_size = 0;
  for (auto& [key, route] : routes_) {
    // A used-up route no longer counts, so the request can fall to one that names fewer
    // parameters.
    if (key.first != method || route.replies.empty()) continue;
    const auto [route_path, wanted] = route_parts(key.second);
    if (route_path != path) continue;
    const bool held = std::all_of(wanted.begin(), wanted.end(), [&](const auto& parameter) {
      return std::any_of(query.begin(), query.end(), [&](const auto& sent) {
        return sent.first == parameter.first && sent.second == parameter.second;
      });
    });
    // `!best` lets a plain route in, whose size 0 is not above the starting 0. On a tie the first
    // in key order stays.
    if (held && (!best || wanted.size() > best_size)) {
      best = &route;
      best_size = wanted.size();
    }
  }
  if (!best) return std::nullopt;
  Route& route = *best;
  ProviderReply reply = route.replies.front();
  // With `repeat`, replies A and B go out as A, B, B and so on; without it the route empties.
  if (!route.repeat || route.replies.size() > 1) route.replies.pop_front();
  return reply;
}

std::string ProviderServer::origin() const {
  return "https://" + address_ + ":" + std::to_string(port_);
}

std::string ProviderServer::url(std::string_view path) const { return origin() + std::string(path); }

// Returns a copy, so the caller can read it while workers add more.
std::vector<RecordedRequest> ProviderServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vnt::fakes
