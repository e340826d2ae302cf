// Provider clients against a fake provider on a loopback address: the product's transport
// trusting the test CA, no proxy from the environment, and the requests the fake received.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fakes/provider_server.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::provider_adapters::testing {

inline std::shared_ptr<http::HttpTransport> test_ca_transport() {
  http::CurlOptions options = provider_transport_options(
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  options.ca_file = fakes::loopback_certificates().ca_file();
  return http::make_curl_transport(std::move(options));
}

// "METHOD target" of every request, in order.
inline std::vector<std::string> request_lines(const fakes::ProviderServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
  return out;
}

inline fakes::ProviderReply json_reply(std::string body, int status = 200) {
  return fakes::ProviderReply{.status = status, .body = std::move(body)};
}

// A Link header naming `url` as the next page.
inline std::pair<std::string, std::string> next_link_header(const std::string& url) {
  return {"Link", "<" + url + ">; rel=\"next\""};
}

}  // namespace vnt::provider_adapters::testing
