// A fake of the product's cloud service for the tests: HTTPS on 127.0.0.1 under a CA made at
// test time, with a certificate for "api.cloud.test" and "*.cloud.test", reached through the
// test endpoint's connect-to entries so that the client keeps every check on. Answers are
// scripted per method and path, every request is recorded, and a request nobody scripted
// answers a 404 envelope and fails the test when the server goes. A second listener,
// "elsewhere.cloud.test", stands for another origin that a redirect may name.
//
// The sharing service's routes live here too, on the same origin, and so do the provider
// gateway's and the hosted assistant's: scripted by their route
// ("/v1/organizations/{orgId}/shares/{shareId}/revoke",
// "/v1/oauth/connections/{connectionId}/test"), each with its own queue of answers, and
// replayed the way the service replays a change: one outcome per method, path and
// Idempotency-Key. A small session model stands for the service's check of the bearer.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
  // A route of `share_routes()` or `gateway_routes()`, written as that table writes it
  // ("{shareId}" for an id),
  // scripts that route's queue, whatever ids a request puts in their place; any other path
  // holding "{" throws std::invalid_argument.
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

  // Forgets every script and record on both listeners, the sharing routes' replays and the
  // session model.
  void reset();

  // -- The sharing service -----------------------------------------------------------------

  struct ShareRoute {
    std::string_view method;
    std::string_view path;  // "{name}" stands for one non-empty path segment
  };
  // Every route of the sharing service, under "/v1".
  static const std::vector<ShareRoute>& share_routes();
  // Every route of the provider gateway (under "/v1/oauth") and the hosted assistant's
  // "/v1/ai/explain-commit"; they take no Idempotency-Key, so nothing of theirs is replayed.
  static const std::vector<ShareRoute>& gateway_routes();
  // The route a request of `method` to `target` (a query ignored) takes: of the sharing and
  // gateway routes whose segments match, the one with a literal segment where the others
  // have an id, first from the left ("POST …/shares/preview" is the creation preview,
  // "POST /v1/oauth/github-app/start" the app installation). None when no route matches.
  static std::optional<ShareRoute> share_route_of(std::string_view method, std::string_view target);

  // How a sharing or gateway route answers:
  //  - with a bearer accepted (`accept_only_bearer`), a request without it gets 401
  //    VNT-CLOUD-0401 and uses up nothing;
  //  - a request with an Idempotency-Key already answered on the same method and path gets
  //    that first outcome again (the same key with another body is a breach of the contract
  //    that fails the test); a 401 is never kept as an outcome, and a 5xx only holds the key's
  //    body: the change was not completed, so a resend with that body takes the next answer;
  //  - anything else takes the next answer of its route's queue, and is unscripted when the
  //    queue is empty.
  void accept_only_bearer(std::optional<std::string> bearer);
  // Answers POST /v1/session/refresh, when no plain script does, with `grant` (a sign-in
  // document), and from then on accepts only its "sessionToken". The answer waits until the
  // session model has refused `after_refusals` requests in all (10 s at most), so that
  // requests refused "at once" are refused before any refresh lands.
  void issue_on_refresh(std::string grant, std::size_t after_refusals = 0);
  // How many refreshes were asked for.
  std::size_t refresh_count() const;

 private:
  struct ShareState;
  static std::optional<ProviderReply> answer_share_request(ShareState& state,
                                                          const RecordedRequest& request);

  Options options_;
  ProviderServer api_;
  ProviderServer elsewhere_;
  std::shared_ptr<ShareState> share_;
};

}  // namespace vnt::fakes
