// An in-memory transport for the client's rules: it answers from a script and records every
// request as the client built it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/http/http.h"

namespace vnt::provider_adapters::testing {

struct Scripted {
  int status = 200;
  std::vector<http::Header> headers{};
  std::string body{};
  // The transport fails with this text before any head arrives.
  std::optional<std::string> failure{};
  // The transport fails with this text after the head and the body were handed over.
  std::optional<std::string> cut{};
};

class RecordingTransport final : public http::HttpTransport {
 public:
  std::deque<Scripted> script;
  std::vector<http::Request> requests;

  Expected<http::ResponseHead, std::string> get(const http::Request& request,
                                               const http::ResponseHandler& handler) override {
    ADD_FAILURE() << "the provider client must send through send(), not get()";
    return send(request, handler);
  }

  Expected<http::ResponseHead, std::string> send(const http::Request& request,
                                                const http::ResponseHandler& handler) override {
    requests.push_back(request);
    if (script.empty()) {
      ADD_FAILURE() << "no scripted answer for " << request.url;
      return std::string("no scripted answer");
    }
    Scripted next = std::move(script.front());
    script.pop_front();
    if (next.failure) return *next.failure;
    http::ResponseHead head{next.status, next.headers};
    if (handler.on_head)
      if (auto refused = handler.on_head(head); !refused) return std::move(refused).error();
    constexpr std::size_t kPiece = 64 << 10;
    for (std::size_t at = 0; at < next.body.size() && handler.on_chunk; at += kPiece)
      if (auto refused = handler.on_chunk(std::string_view(next.body).substr(at, kPiece)); !refused)
        return std::move(refused).error();
    if (next.cut) return *next.cut;
    return head;
  }

  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.url);
    return out;
  }
};

}  // namespace vnt::provider_adapters::testing
