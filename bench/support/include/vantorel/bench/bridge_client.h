// The benchmarks that drive the real bridge program call it the way the page does: over one
// kept-alive connection, with the session's token, one command a request.
#pragma once

#include <httplib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "vantorel/json/json.h"

namespace vnt::bench {

class BridgeClient {
 public:
  explicit BridgeClient(const bridge::testing::BridgeSession& bridge)
      : token_(bridge.token()), client_(std::make_unique<httplib::Client>(bridge.origin())) {
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    client_->set_read_timeout(600);
  }

  // The answer's value; throws unless the bridge answered ok.
  json::Value value(const std::string& command, const std::string& arguments = "{}") {
    const httplib::Headers headers = {{"Authorization", "Bearer " + token_}};
    auto result = client_->Post("/ipc/" + command, headers, arguments, "application/json");
    if (!result || result->status != 200) throw std::runtime_error(command + " did not answer");
    auto parsed = json::parse(result->body);
    const json::Value* ok = parsed ? parsed->find("ok") : nullptr;
    if (!ok || !ok->is_bool() || !ok->as_bool()) throw std::runtime_error(command + ": " + result->body);
    return *parsed->find("value");
  }

 private:
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace vnt::bench
