// Token enrollment, the connection test and the disconnect against the fake cloud: the bodies
// and paths sent, and a personal access token that reaches no log line, error text or error
// detail however the enrollment fails, even when the service echoes it.
#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_envelope;
using fakes::cloud_json;
using fakes::ProviderReply;

constexpr std::string_view kToken = "glpat-Sekr1t\"Tok\\en-7f3a";
constexpr const char* kPat = "/v1/oauth/gitlab-self-managed/pat";

class GatewayConnectionsTest : public SessionTest {
 protected:
  GatewayConnectionsTest() { sign_in(); }

  static ProviderReply refreshed() { return cloud_json(200, grant_body("u1", "d1", "rt-2")); }
  // The token as a JSON text spells it, without the quotes.
  static std::string escaped(std::string_view text) {
    const std::string quoted = json::quote(text);
    return quoted.substr(1, quoted.size() - 2);
  }
  Result<json::Value> enroll(std::optional<std::string_view> base_url = std::nullopt) {
    return cloud().gateway_enroll_token("gitlab-self-managed", kToken, base_url);
  }
};

TEST_F(GatewayConnectionsTest, TheTokenGoesOnlyInTheBodyAndTheSameBodyIsSentAgainAfterARefresh) {
  server_.serve_once("POST", kPat, cloud_json(200, R"({"connection":{"id":"gw-3"}})"));
  auto plain = enroll();
  ASSERT_OK(plain);
  EXPECT_EQ(plain->dump(), R"({"connection":{"id":"gw-3"}})");
  const std::string token_only = "{\"token\":\"" + escaped(kToken) + "\"}";
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, kPat);
  EXPECT_EQ(server_.requests()[0].body, token_only);

  server_.reset();
  server_.serve_sequence("POST", kPat, {cloud_json(401, ""), cloud_json(200, "{}")});
  server_.serve_once("POST", "/v1/session/refresh", refreshed());
  auto again = enroll("https://gitlab.example.com");
  ASSERT_OK(again);
  const std::string with_base =
      "{\"baseUrl\":\"https://gitlab.example.com\",\"token\":\"" + escaped(kToken) + "\"}";
  auto sent = server_.requests("POST", kPat);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, with_base);
  EXPECT_EQ(sent[1].body, with_base);
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer st-rt-2");
  for (const auto& request : server_.requests())
    EXPECT_EQ(request.target.find("Sekr1t"), std::string::npos) << request.target;

  // The provider goes into the path, so it must be a gateway id.
  auto bad = cloud().gateway_enroll_token("../session", kToken, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what_happened, "invalid provider id");
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(GatewayConnectionsTest, NoFailureOfAnEnrollmentCarriesTheTokenAnywhere) {
  // Answers that echo what they were sent, in every text and detail of the envelope, as
  // sent and as the JSON of the request spelled it.
  const std::string echo = escaped(kToken);
  const std::string echoed_envelope = cloud_envelope(
      "VNT-CLOUD-0503", "token " + std::string(kToken) + " refused",
      "\"whatHappened\":\"saw " + echo + "\",\"recommendedAction\":\"drop " + echo +
          "\",\"details\":{\"sent\":{\"token\":\"" + echo + "\"},\"" + echo + "\":[\"" + echo + "\"]}");
  const std::string echoed_unauthorized = cloud_envelope(
      "VNT-CLOUD-0401", "no " + echo, "\"details\":{\"token\":\"" + echo + "\"}");
  const std::string echoed_other = cloud_envelope(
      "VNT-CLOUD-0422", "bad token " + echo,
      "\"whatHappened\":\"" + echo + "\",\"details\":{\"token\":\"" + echo + "\"}");
  ProviderReply slow = cloud_json(200, "{}");
  slow.silent = true;

  struct Case {
    const char* name;
    std::vector<ProviderReply> answers;
    std::vector<ProviderReply> refreshes;
    std::chrono::milliseconds limit;
    std::string code;
  };
  const Case cases[] = {
      {"500", {cloud_json(500, echoed_envelope)}, {}, std::chrono::seconds(15), "VNT-CLOUD-0503"},
      {"422 with its own envelope", {cloud_json(422, echoed_other)}, {}, std::chrono::seconds(15),
       "VNT-CLOUD-0422"},
      {"401 twice", {cloud_json(401, echoed_unauthorized), cloud_json(401, echoed_unauthorized)},
       {refreshed()}, std::chrono::seconds(15), "VNT-CLOUD-0401"},
      {"timed out", {slow}, {}, std::chrono::milliseconds(300), "VNT-CLOUD-0503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in();
    server_.serve_sequence("POST", kPat, c.answers);
    if (!c.refreshes.empty()) server_.serve_sequence("POST", "/v1/session/refresh", c.refreshes);
    CloudEndpoint endpoint = server_.endpoint();
    endpoint.request_limit = c.limit;
    CloudSync bounded(store_, broker_, endpoint, HttpCloudTransport::for_endpoint(endpoint),
                      {.now_utc = [] { return unix_secs_to_utc_text(kNow); }});
    log::CapturingSink logs;
    auto refused = bounded.gateway_enroll_token("gitlab-self-managed", kToken, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    const std::string shown = refused.error().to_json();
    EXPECT_EQ(shown.find("Sekr1t"), std::string::npos) << shown;
    EXPECT_EQ(refused.error().fmt_display().find("Sekr1t"), std::string::npos);
    for (const log::Event& event : logs.events())
      EXPECT_EQ(event.text.find("Sekr1t"), std::string::npos) << event;
    EXPECT_EQ(server_.requests("POST", kPat).size(), c.answers.size());
  }
}

TEST_F(GatewayConnectionsTest, TheTestAndTheDisconnectNameTheConnectionInThePathOnly) {
  server_.serve_once("POST", "/v1/oauth/connections/gw-1/test",
                     cloud_json(200, R"({"connection":{"id":"gw-1"},"health":{"status":"ok"}})"));
  auto tested = cloud().gateway_connection_test("gw-1");
  ASSERT_OK(tested);
  EXPECT_EQ(tested->dump(), R"({"connection":{"id":"gw-1"},"health":{"status":"ok"}})");

  ProviderReply no_content = cloud_json(204, "");
  server_.serve_sequence("DELETE", "/v1/oauth/connections/{connectionId}",
                         {no_content, cloud_json(200, R"({"deleted":true})"),
                          cloud_json(404, cloud_envelope("VNT-CLOUD-0404", "No such connection."))});
{
    auto done = cloud().gateway_disconnect("gw-1");
    EXPECT_OK(done);
  }
{
    auto done = cloud().gateway_disconnect("gw-2");
    EXPECT_OK(done);
  }
  auto gone = cloud().gateway_disconnect("gw-3");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "VNT-CLOUD-0404");
  EXPECT_EQ(gone.error().summary, "No such connection.");

  std::string sent;
  for (const auto& request : server_.requests())
    sent += request.method + " " + request.target + " " + request.body + "\n";
  EXPECT_EQ(sent,
            "POST /v1/oauth/connections/gw-1/test {}\n"
            "DELETE /v1/oauth/connections/gw-1 \n"
            "DELETE /v1/oauth/connections/gw-2 \n"
            "DELETE /v1/oauth/connections/gw-3 \n");

  for (const char* id : {"gw/1", "", "gw.1"}) {
    auto test = cloud().gateway_connection_test(id);
    auto disconnect = cloud().gateway_disconnect(id);
    ASSERT_FALSE(test);
    ASSERT_FALSE(disconnect);
    EXPECT_EQ(test.error().what_happened, "invalid provider connection id");
    EXPECT_EQ(disconnect.error().what_happened, "invalid provider connection id");
  }
  EXPECT_EQ(server_.requests().size(), 4u);
}

}  // namespace
}  // namespace vnt::cloud::testing
