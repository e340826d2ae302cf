/*
 * Serves fixed replies by path over HTTPS from a background thread. The handler records the
 * request and copies its reply under `mutex_`, then sends the body whole or through a chunked
 * provider. A stalled body waits on `released_` until the destructor sets `stopping_`.
 */
#include "fakes/release_host.h"

#include <httplib.h>

namespace vnt::updates::testing {

ReleaseHost::ReleaseHost(HostOptions options) : certificates_(options.certificate_names) {
  server_ = std::make_unique<httplib::SSLServer>(certificates_.certificate_file().c_str(),
                                                 certificates_.key_file().c_str());
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      // The reply is copied out, so `serve` can replace it while the old one is still being sent.
      std::lock_guard lock(mutex_);
      requests_.emplace_back(req.path, req.get_header_value("Accept"));
      auto found = replies_.find(req.path);
      if (found == replies_.end()) {
        res.status = 404;
        return;
      }
      reply = found->second;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.announce_length) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const std::size_t piece = reply.piece;
    const bool stall = reply.stall;
    res.set_chunked_content_provider(
        reply.content_type, [this, body, piece, stall](size_t offset, httplib::DataSink& sink) {
          // Offset 0 passes, so the first piece goes out before the stall; returning false later
          // ends the response without its closing chunk.
          if (stall && offset > 0) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return stopping_; });
            return false;
          }
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          // A body of 10000 bytes with pieces of 4096 goes out as 4096, 4096 and 1808.
          const std::size_t n = std::min(piece, body->size() - offset);
          return sink.write(body->data() + offset, n);
        });
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  vnt::testing::eventually([this] { return server_->is_running(); });
}

// Stalled workers are woken before the stop, because the join would otherwise wait for them
// without end.
ReleaseHost::~ReleaseHost() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

void ReleaseHost::serve(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string ReleaseHost::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::pair<std::string, std::string>> ReleaseHost::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vnt::updates::testing
