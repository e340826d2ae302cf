// The hosted adapter against the fake cloud on 127.0.0.1, through the real cloud client and
// its HTTPS transport: the body it has sent as text, how it reads the service's answer, and
// the cloud client's failures passed on unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ai/hosted_adapter.h"
#include "app_core_fixture.h"
#include "fakes/cloud_server.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"

namespace vnt::core::ai {
namespace {

namespace gateway = ::vnt::ai_gateway;
using fakes::cloud_json;
using testing::AppCoreTest;

// Used both to set the fake's answer and to look up the requests it received, so the two cannot
// drift apart.
constexpr const char* kExplain = "/v1/ai/explain-commit";

// Holds one message of each role, the first with quotation marks so that escaping shows up in the
// body. Without a schema the request leaves that field empty.
gateway::AiRequest request(std::optional<json::Value> schema) {
  gateway::AiRequest r;
  r.feature = "explain-commit";
  r.messages = {{"Rules \"quoted\".", gateway::AiMessageRole::System},
                {"facts", gateway::AiMessageRole::User},
                {"earlier", gateway::AiMessageRole::Assistant}};
  r.response_schema = std::move(schema);
  // Set so that its absence can be seen: the body is compared as exact text, and this string would
  // break the match.
  r.passthrough = "never sent";
  r.max_tokens = 2400;
  r.provider = gateway::ProviderKind::VantorelHosted;
  return r;
}

// Joins the adapter to a real cloud client whose endpoint is the fake server. The client uses the
// core's store for settings and secrets_ for the session, so a test can change the signed-in state
// from outside.
class HostedAdapterTest : public AppCoreTest {
 protected:
  void SetUp() override {
    // The rows are seeded before start(), so the core opens with them in place. The account id
    // matches the one in the session stored below, and the expiry lies far in the future.
    seed("INSERT INTO settings VALUES ('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
         "('cloud', 'sessionExpiresAt', '2099-01-01T00:00:00Z', 'global');");
    start();
    secrets_->put(broker::CLOUD_SESSION_ENTRY,
                  broker::write_stored_session({"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
    // The broker works on the same secrets_ object that the fixture keeps, so a secret deleted by
    // a test is gone for the client too.
    auto broker = std::make_shared<broker::CredentialBroker>(
        core_->store(), std::make_unique<broker::OsCredentialStore>(secrets_));
    cloud::CloudSyncOptions options;
    // Short enough to keep the slow-answer test quick: that reply waits 5 s, well past this 1.5 s.
    options.assistant_limit = std::chrono::milliseconds(1500);
    const cloud::CloudEndpoint endpoint = server_.endpoint();
    cloud_ = std::make_shared<cloud::CloudSync>(core_->store(), broker, endpoint,
                                                cloud::HttpCloudTransport::for_endpoint(endpoint),
                                                options);
    adapter_ = std::make_unique<HostedAiAdapter>(cloud_);
  }

  // The adapter's signature asks for a transport, but the requests that server_ records travel
  // through the transport given to cloud_.
  Result<gateway::AiResponse> complete(const gateway::AiRequest& r) {
    gateway::NoNetworkTransport unused;
    return adapter_->complete(unused, r);
  }

  // Declared first and so destroyed last among these members, after the client and the adapter
  // that talk to it.
  fakes::CloudServer server_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::shared_ptr<cloud::CloudSync> cloud_;
  std::unique_ptr<HostedAiAdapter> adapter_;
};

TEST_F(HostedAdapterTest, TheBodyCarriesTheMessagesInOrderAndTheSchemaOnlyWhenThereIsOne) {
  // This answer stands for both calls below, whereas serve_once in the other tests is set up anew
  // for each call.
  server_.serve("POST", kExplain, cloud_json(200, R"({"text":"t","model":"m","usage":{"inputTokens":3,"outputTokens":4}})"));
  auto schema = json::parse(R"({"name":"explanation","schema":{"type":"object"}})");
  ASSERT_TRUE(schema);
  {
    auto done = complete(request(std::nullopt));
    ASSERT_OK(done);
  }
  auto answered = complete(request(*schema));
  ASSERT_OK(answered);
  EXPECT_EQ(answered->text, "t");
  EXPECT_EQ(answered->model, "m");
  EXPECT_EQ(answered->usage.input_tokens, 3u);
  EXPECT_EQ(answered->usage.output_tokens, 4u);
  EXPECT_EQ(answered->provider, gateway::ProviderKind::VantorelHosted);
  EXPECT_EQ(answered->retention_declaration, HOSTED_DISCLOSURE);
  EXPECT_FALSE(answered->redaction_report);

  // Left without its closing brace so that both expected bodies can be built from it, one by
  // closing it and one by adding the schema first. Since the comparison is by text, the order of
  // keys and messages counts as well as their values.
  const std::string base =
      R"({"feature":"explain-commit","maxTokens":2400,"messages":[{"content":"Rules \"quoted\".","role":"system"},)"
      R"({"content":"facts","role":"user"},{"content":"earlier","role":"assistant"}])";
  const auto sent = server_.requests("POST", kExplain);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, base + "}");
  EXPECT_EQ(sent[1].body, base + R"(,"responseSchema":{"name":"explanation","schema":{"type":"object"}}})");
  // The token is the one SetUp stored in the session.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
}

TEST_F(HostedAdapterTest, AnswersAreReadWithTheirDefaultsAndAnAnswerWithoutTextIsRefused) {
  struct Case {
    const char* name;
    const char* answer;
    std::string outcome;  // "model in out", or the error's code and what happened
  };
  const std::string no_text = "VNT-CLOUD-0510 the AI service response carried no text field";
  // A missing or non-text model becomes "unknown", and a count that is no whole number within 32
  // bits becomes 0. So 4294967295, the largest such number, is kept, and 4294967296 reads as 0, as
  // do -1, 1.5 and the text "5". Only the text field is required: without it the answer is an
  // error.
  const Case cases[] = {
      {"no model, no usage", R"({"text":"t"})", "unknown 0 0"},
      {"model not a text", R"({"text":"t","model":7,"usage":{}})", "unknown 0 0"},
      {"one count", R"({"text":"t","model":"m","usage":{"outputTokens":9}})", "m 0 9"},
      {"negative, fraction", R"({"text":"t","model":"m","usage":{"inputTokens":-1,"outputTokens":1.5}})", "m 0 0"},
      {"beyond 32 bits", R"({"text":"t","model":"m","usage":{"inputTokens":4294967296,"outputTokens":4294967295}})",
       "m 0 4294967295"},
      {"counts as texts", R"({"text":"t","usage":{"inputTokens":"5"}})", "unknown 0 0"},
      {"text a number", R"({"text":5,"model":"m"})", no_text},
      {"text null", R"({"text":null})", no_text},
      {"no text", R"({"model":"m"})", no_text},
      {"not an object", R"(["t"])", no_text},
  };
  for (const Case& c : cases) {
    // Each row queues its own answer just before the call that takes it.
    server_.serve_once("POST", kExplain, cloud_json(200, c.answer));
    auto answered = complete(request(std::nullopt));
    // Success and failure are folded into one string, so a row that should fail but succeeds shows
    // the values it got.
    const std::string outcome =
        answered ? answered->model + " " + std::to_string(answered->usage.input_tokens) + " " +
                       std::to_string(answered->usage.output_tokens)
                 : answered.error().code + " " + answered.error().what_happened;
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

TEST_F(HostedAdapterTest, TheCloudClientsFailuresComeBackUnchanged) {
  server_.serve_once("POST", kExplain, cloud_json(403, "{}"));
  auto refused = complete(request(std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-CLOUD-0510");
  // The code is the same as for an answer without text, so the HTTP status in the message is what
  // tells the two apart.
  EXPECT_NE(refused.error().what_happened.find("403"), std::string::npos)
      << refused.error().what_happened;

  fakes::ProviderReply slow = cloud_json(200, R"({"text":"late"})");
  // 5 s exceeds the client's limit of 1.5 s, so the call gives up before the answer begins.
  slow.delay_head = std::chrono::seconds(5);
  server_.serve_once("POST", kExplain, slow);
  auto late = complete(request(std::nullopt));
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().code.starts_with("VNT-CLOUD-")) << late.error().code;
  // The session token must not leak into the error text.
  EXPECT_EQ(late.error().what_happened.find("tok-1"), std::string::npos);

  secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
  auto signed_out = complete(request(std::nullopt));
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().code, "VNT-CLOUD-0401");
  // The two are the 403 and the slow one: the signed-out call failed before anything was sent.
  EXPECT_EQ(server_.requests("POST", kExplain).size(), 2u);
}

TEST_F(HostedAdapterTest, TheCoreListsTheHostedProviderAsItsOneEntry) {
  // Asks the core's own assistant, not the adapter that the fixture built.
  const auto listed = core_->assistant().ai_providers_list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, gateway::ProviderKind::VantorelHosted);
  EXPECT_TRUE(listed[0].configured);
  EXPECT_EQ(listed[0].retention_declaration, HOSTED_DISCLOSURE);
  EXPECT_EQ(listed[0].capabilities.max_context_tokens, 128000u);
  EXPECT_TRUE(listed[0].capabilities.structured_output);
  EXPECT_FALSE(listed[0].capabilities.streaming);
  EXPECT_FALSE(listed[0].capabilities.tool_calling);
  // Pins the length of the disclosure text, so an edit that changes its size fails here and has to
  // be deliberate.
  EXPECT_EQ(HOSTED_DISCLOSURE.size(), 207u);
}

}  // namespace
}  // namespace vnt::core::ai
