// A fake of the product's cloud service for the tests: HTTPS on 127.0.0.1 under a CA made at
// test time, with a certificate for "api.cloud.test" and "*.cloud.test", reached through the
// test endpoint's connect-to entries so that the client keeps every check on. Answers are
// scripted per method and path, every request is recorded, and a request nobody scripted
// answers a 404 envelope and fails the test when the server goes. A second listener,
// "elsewhere.cloud.test", stands for another origin that a redirect may name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/provider_server.h"
#include "fakes/test_ca.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::fakes {

// The certificate names of the fake cloud: its two hosts and every name of the loopback set.
inline constexpr std::string_view kCloudNames =
    "DNS:api.cloud.test,DNS:*.cloud.test,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,DNS:localhost";
// One set for the fake cloud per test program, made on first use.
const TestCertificates& cloud_certificates();

// An answer with a JSON body.
ProviderReply cloud_json(int status, std::string body);
// The body of the service's error envelope; `extra` members (compact JSON, without braces,
// such as "\"details\":{\"a\":1}") go after "summary".
std::string cloud_envelope(std::string_view code, std::string_view summary,
                           std::string_view extra = {});
// An answer carrying an envelope.
ProviderReply cloud_refusal(int status, std::string_view code, std::string_view summary);
// The head goes out and the connection closes before any body byte.
ProviderReply cloud_dropped();

class CloudServer {
 public:
  struct Options {
    // A request that found no scripted answer fails the current test when the server goes.
    bool unscripted_fails_test = true;
    // Certificates naming kCloudNames; `cloud_certificates()` when none.
    const TestCertificates* certificates = nullptr;
  };

  CloudServer();
  explicit CloudServer(Options options);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Scripts `method` and `path` (without the query) of the API host, as ProviderServer does.
  void serve(const std::string& method, const std::string& path, ProviderReply reply);
  void serve_once(const std::string& method, const std::string& path, ProviderReply reply);
  void serve_sequence(const std::string& method, const std::string& path,
                      std::vector<ProviderReply> replies);

  // Every request the API host received, in order.
  std::vector<RecordedRequest> requests() const;
  // Those of one method and path (the target without its query).
  std::vector<RecordedRequest> requests(std::string_view method, std::string_view path) const;

  // The API host and the second origin's listener.
  ProviderServer& api() { return api_; }
  ProviderServer& elsewhere() { return elsewhere_; }
  static constexpr std::string_view kOrigin = "https://api.cloud.test";
  static constexpr std::string_view kElsewhereOrigin = "https://elsewhere.cloud.test";

  // The endpoint of a client of this server: origin "https://api.cloud.test", domain
  // "cloud.test", sockets to the listeners' loopback ports, this server's CA.
  cloud::CloudEndpoint endpoint() const;

  // Forgets every script and record on both listeners.
  void reset();

 private:
  Options options_;
  ProviderServer api_;
  ProviderServer elsewhere_;
};

}  // namespace vnt::fakes
