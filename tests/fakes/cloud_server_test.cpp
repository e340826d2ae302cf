// The fake cloud's sharing routes as a contract of the fake itself, the one the interface's
// scenarios rely on: which route a request takes, and the replay of a change per method,
// path and Idempotency-Key. Requests go out through the cloud's own HTTPS transport.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/cloud_server.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"

namespace vnt::fakes {
namespace {

using cloud::CloudMethod;

// Each test gets a fresh server and a transport aimed at it. The server is declared first because
// the transport's endpoint needs its ports and CA file, and so it is also destroyed last.
class FakeCloudShares : public ::testing::Test {
 protected:
  // The answer's body text, or "{status} {code}" of a refusal.
  std::string send(CloudMethod method, std::string_view path, std::optional<std::string> key,
                   std::string_view body = "{}", std::optional<std::string_view> bearer = "tok") {
    std::optional<json::Value> value;
    // A GET carries no body, so its body argument is ignored and may be empty. For other methods
    // the text must be valid JSON, since the parse result is used unchecked.
    if (method != CloudMethod::get) value = *json::parse(body);
    auto request = cloud::CloudRequest::new_(method, path, std::move(key), std::move(value));
    // Kept apart from the server's codes, so a request the client's own checks reject cannot pass
    // for an answer.
    if (!request) return "refused locally";
    auto answer = transport_->send_with_idempotency_key(CloudServer::kOrigin, *request, bearer);
    if (!answer) return answer.error().code;
    return answer->body.dump();
  }

  CloudServer server_;
  std::shared_ptr<cloud::HttpCloudTransport> transport_ =
      cloud::HttpCloudTransport::for_endpoint(server_.endpoint());
};

// Checks the route choice without any network traffic. The order of the tables does not matter to
// it, only which segments are literal.
TEST(FakeCloudRoutes, LiteralSegmentsWinOverIdsAndEveryIdIsOneNonEmptySegment) {
  struct Case {
    std::string method;
    std::string target;
    std::string route;  // "-" for none
  };
  // The last cases show the misses. "/v1/organizations//shares" has an empty segment where an id
  // belongs, and a trailing slash adds an empty sixth segment that "{shareId}" does not take. The
  // same path can also change route with its method: "shares/preview" is a literal for POST but a
  // share id for GET.
  const std::vector<Case> cases = {
      {"POST", "/v1/organizations/o1/shares/preview", "/v1/organizations/{orgId}/shares/preview"},
      {"POST", "/v1/organizations/o1/shares", "/v1/organizations/{orgId}/shares"},
      {"GET", "/v1/organizations/o1/shares?provider=github", "/v1/organizations/{orgId}/shares"},
      {"GET", "/v1/organizations/o1/shares/preview", "/v1/organizations/{orgId}/shares/{shareId}"},
      {"POST", "/v1/organizations/o1/shares/s1/preview/settings",
       "/v1/organizations/{orgId}/shares/{shareId}/preview/settings"},
      {"POST", "/v1/organizations/o1/shares/s1/grants/preview",
       "/v1/organizations/{orgId}/shares/{shareId}/grants/preview"},
      {"POST", "/v1/organizations/o1/shares/s1/grants/g1/preview",
       "/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/preview"},
      {"POST", "/v1/received-shares/g1/tokens/preview", "/v1/received-shares/{grantId}/tokens/preview"},
      {"POST", "/v1/received-shares/g1/tokens/t1/preview",
       "/v1/received-shares/{grantId}/tokens/{tokenId}/preview"},
      {"POST", "/v1/organizations/o1/source-authority-attempts/a1/cancel",
       "/v1/organizations/{orgId}/source-authority-attempts/{attemptId}/cancel"},
      {"POST", "/v1/organizations/o1/source-authority-attempts/github",
       "/v1/organizations/{orgId}/source-authority-attempts/{provider}"},
      // The provider gateway: an app installation is a literal, any other provider an id.
      {"POST", "/v1/oauth/github-app/start", "/v1/oauth/github-app/start"},
      {"POST", "/v1/oauth/gitlab/start", "/v1/oauth/{provider}/start"},
      {"POST", "/v1/oauth/connections/c1/test", "/v1/oauth/connections/{connectionId}/test"},
      {"GET", "/v1/oauth/connections/c1/repositories?limit=5",
       "/v1/oauth/connections/{connectionId}/repositories"},
      {"GET", "/v1/oauth/connections/c1/repositories/7/pull-requests/3/activity?limit=1",
       "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests/{number}/activity"},
      {"DELETE", "/v1/oauth/connections/c1/test", "-"},
      {"GET", "/v1/organizations//shares", "-"},
      {"GET", "/v1/organizations/o1/shares/", "-"},
      {"PUT", "/v1/organizations", "-"},
      {"GET", "/v1/session/refresh", "-"},
  };
  for (const Case& c : cases) {
    const auto route = CloudServer::share_route_of(c.method, c.target);
    EXPECT_EQ(route ? std::string(route->path) : "-", c.route) << c.method << " " << c.target;
  }
  for (const auto* table : {&CloudServer::share_routes(), &CloudServer::gateway_routes()})
    for (const CloudServer::ShareRoute& route : *table)
      EXPECT_TRUE(route.path.starts_with("/v1/")) << route.path;
  // This template has braces but is in neither table, so scripting it throws at once instead of
  // leaving a script that no request could reach.
  CloudServer server;
  EXPECT_THROW(server.serve("GET", "/v1/organizations/{orgId}/nothing", cloud_json(200, "{}")),
               std::invalid_argument);
}

// Two answers are scripted for each of two routes, so an answer wrongly taken by a replay would
// shift the ones that follow.
TEST_F(FakeCloudShares, AChangeIsAnsweredOncePerMethodPathAndKey) {
  const std::string preview = "/v1/organizations/{orgId}/shares/{shareId}/preview/revoke";
  const std::string apply = "/v1/organizations/{orgId}/shares/{shareId}/revoke";
  server_.serve_sequence("POST", preview, {cloud_json(200, R"({"n":"preview-1"})"),
                                           cloud_json(200, R"({"n":"preview-2"})")});
  server_.serve_sequence("POST", apply, {cloud_json(202, R"({"n":"apply-1"})"),
                                         cloud_json(202, R"({"n":"apply-2"})")});
  const std::string p = "/v1/organizations/o1/shares/s1/preview/revoke";
  const std::string a = "/v1/organizations/o1/shares/s1/revoke";
  const std::string body = R"({"requestId":"r1"})";

  struct Row {
    const char* what;
    std::string path;
    std::string key;
    std::string answer;
  };
  // The rows run in order and build on each other. The two apply answers go to r1 and r2, and the
  // repeats of r1 take nothing. The second preview answer is still there for share s2, because the
  // queue belongs to the route while the replay belongs to the path.
  const std::vector<Row> rows = {
      {"the preview", p, "r1", R"({"n":"preview-1"})"},
      // Same request id, another path: a document of its own.
      {"its apply", a, "r1", R"({"n":"apply-1"})"},
      {"the apply again", a, "r1", R"({"n":"apply-1"})"},
      {"the preview again", p, "r1", R"({"n":"preview-1"})"},
      // A new key takes the next scripted answer.
      {"another change's apply", a, "r2", R"({"n":"apply-2"})"},
      {"the first apply once more", a, "r1", R"({"n":"apply-1"})"},
      // The same key on another share is another path.
      {"another share", "/v1/organizations/o1/shares/s2/preview/revoke", "r1", R"({"n":"preview-2"})"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(send(CloudMethod::post, row.path, row.key, body), row.answer) << row.what;
  // Replays are recorded like any other request: seven were sent, though only four took an answer
  // from a queue.
  EXPECT_EQ(server_.requests().size(), rows.size());
}

// Three answers serve four requests: the 503 and the creation go to r1, whose third request is a
// replay, and the last is left for r2.
TEST_F(FakeCloudShares, AFiveHundredIsNoOutcomeYetButItsKeyStillHoldsItsBody) {
  const std::string path = "/v1/organizations/o1/shares";
  const std::string body = R"({"requestId":"r1"})";
  server_.serve_sequence("POST", "/v1/organizations/{orgId}/shares",
                         {cloud_refusal(503, "VNT-CLOUD-0503", "Unavailable."), cloud_json(200, R"({"n":"created"})"),
                          cloud_json(200, R"({"n":"another"})")});

  // This answer is stored as unsettled: it ties r1 to this body but is not given out again.
  EXPECT_EQ(send(CloudMethod::post, path, "r1", body), "VNT-CLOUD-0503");
  // Resent unchanged: the next answer, which the key then keeps.
  EXPECT_EQ(send(CloudMethod::post, path, "r1", body), R"({"n":"created"})");
  // Sent a third time, the key replays its settled answer and leaves "another" in the queue.
  EXPECT_EQ(send(CloudMethod::post, path, "r1", body), R"({"n":"created"})");
  EXPECT_EQ(send(CloudMethod::post, path, "r2", R"({"requestId":"r2"})"), R"({"n":"another"})");
}

// Follows one session from its first token through a refresh to the next, with a single scripted
// answer at each stage to reveal any that a refusal uses up.
TEST_F(FakeCloudShares, TheSessionModelRefusesOtherBearersWithoutUsingAnAnswer) {
  server_.accept_only_bearer("tok-2");
  server_.serve_once("GET", "/v1/received-shares", cloud_json(200, R"({"receivedShares":[]})"));
  // With no number of refusals given, the refresh is answered without waiting. Until one is asked
  // for, tok-2 remains the accepted bearer.
  server_.issue_on_refresh(
      R"({"sessionToken":"tok-3","refreshToken":"rt","expiresAt":"2099-01-01T00:00:00Z"})");

  EXPECT_EQ(send(CloudMethod::get, "/v1/received-shares", std::nullopt, "", "tok-1"), "VNT-CLOUD-0401");
  // No bearer at all is refused in the same way as a wrong one.
  EXPECT_EQ(send(CloudMethod::get, "/v1/received-shares", std::nullopt, "", std::nullopt),
            "VNT-CLOUD-0401");
  // A 401 is never kept as an outcome, and the queue still holds its answer.
  EXPECT_EQ(send(CloudMethod::get, "/v1/received-shares", std::nullopt, "", "tok-2"),
            R"({"receivedShares":[]})");

  // Sent without a bearer, which the refresh does not need. The expected text has its members in
  // name order, unlike the grant above, because send prints the parsed body anew.
  EXPECT_EQ(send(CloudMethod::post, "/v1/session/refresh", std::nullopt, R"({"refreshToken":"rt"})",
                 std::nullopt),
            R"({"expiresAt":"2099-01-01T00:00:00Z","refreshToken":"rt","sessionToken":"tok-3"})");
  EXPECT_EQ(server_.refresh_count(), 1u);
  // The first answer has been used, so the route needs a new script before it can answer again.
  server_.serve_once("GET", "/v1/received-shares", cloud_json(200, "[]"));
  // The refresh replaced the accepted token, so the one that worked before is now refused, and the
  // new answer is left for tok-3.
  EXPECT_EQ(send(CloudMethod::get, "/v1/received-shares", std::nullopt, "", "tok-2"), "VNT-CLOUD-0401");
  EXPECT_EQ(send(CloudMethod::get, "/v1/received-shares", std::nullopt, "", "tok-3"), "[]");
}

TEST(FakeCloudUnscripted, ARouteWithoutAnAnswerIsUnscripted) {
  // The option is off because this test makes an unscripted request on purpose, which would
  // otherwise fail it when the server is destroyed.
  CloudServer server({.unscripted_fails_test = false});
  auto transport = cloud::HttpCloudTransport::for_endpoint(server.endpoint());
  // One answer for the route, whatever the organization id; the request below uses it up.
  server.serve_once("GET", "/v1/organizations/{orgId}", cloud_json(200, "{}"));
  auto request = cloud::CloudRequest::new_(CloudMethod::get, "/v1/organizations/o1", std::nullopt,
                                           std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_TRUE(transport->send_with_idempotency_key(CloudServer::kOrigin, *request, "t"));
  // The same request finds the queue empty. The route is known but has no answer left, so the
  // listener gives its 404 envelope.
  auto again = transport->send_with_idempotency_key(CloudServer::kOrigin, *request, "t");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "VNT-CLOUD-0404");
  // Only the second request is listed; the first had an answer and does not count as unscripted.
  ASSERT_EQ(server.api().unscripted_requests().size(), 1u);
  EXPECT_EQ(server.api().unscripted_requests()[0].target, "/v1/organizations/o1");
}

}  // namespace
}  // namespace vnt::fakes
