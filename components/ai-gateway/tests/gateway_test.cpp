#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "recording_adapter.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"

namespace vnt::ai_gateway {
namespace {

using testing::GatewayTest;
using testing::RecordingAdapter;

const std::string kToken = "ghp_0123456789abcdefghij0123";

AiRequest request(DataClass data_class, ProviderKind provider = ProviderKind::VantorelHosted,
                  std::string content = "explain " + kToken) {
  AiRequest r;
  r.feature = "explain-commit";
  r.messages = {{"You explain commits.", AiMessageRole::System},
                {std::move(content), AiMessageRole::User}};
  r.passthrough = "carried";
  r.response_schema = json::Value::object();
  r.max_tokens = 800;
  r.data_class = data_class;
  r.provider = provider;
  return r;
}

std::string outcome(const Result<AiResponse>& result) {
  if (result) return "ok";
  return result.error().code + ": " + result.error().summary + " | " +
         result.error().what_happened;
}

TEST_F(GatewayTest, RefusalsStopBeforeTheAdapterWithTheirCodes) {
  struct Case {
    const char* name;
    const char* setup;  // SQL run first
    AiRequest request;
    std::string expected;  // code and summary, or "ok"
  } cases[] = {
      {"class 0 needs nothing", "", request(DataClass::Class0SafeMetadata), "ok"},
      {"switch on", "INSERT INTO settings VALUES ('ai', 'enabled', 'on', 'global');",
       request(DataClass::Class0SafeMetadata), "ok"},
      {"switch off", "INSERT INTO settings VALUES ('ai', 'enabled', 'off', 'admin');",
       request(DataClass::Class0SafeMetadata),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"switch OFF", "INSERT INTO settings VALUES ('ai', 'enabled', 'OFF', 'admin');",
       request(DataClass::Class0SafeMetadata),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"switch false", "INSERT INTO settings VALUES ('ai', 'enabled', 'false', 'admin');",
       request(DataClass::Class0SafeMetadata),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"switch 'off '", "INSERT INTO settings VALUES ('ai', 'enabled', 'off ', 'admin');",
       request(DataClass::Class0SafeMetadata),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"switch NULL", "INSERT INTO settings VALUES ('ai', 'enabled', NULL, 'admin');",
       request(DataClass::Class0SafeMetadata),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"class 1 without switch", "", request(DataClass::Class1RepoMetadata),
       "VNT-AI-0007: This AI feature is turned off."},
      {"class 1 switch ON",
       "INSERT INTO settings VALUES ('ai-features', 'explain-commit', 'ON', 'global');",
       request(DataClass::Class1RepoMetadata), "VNT-AI-0007: This AI feature is turned off."},
      {"class 1 switch true",
       "INSERT INTO settings VALUES ('ai-features', 'explain-commit', 'true', 'global');",
       request(DataClass::Class1RepoMetadata), "VNT-AI-0007: This AI feature is turned off."},
      {"class 1 switch on",
       "INSERT INTO settings VALUES ('ai-features', 'explain-commit', 'on', 'global');",
       request(DataClass::Class1RepoMetadata), "ok"},
      {"class 2 without consent", "", request(DataClass::Class2CodeDerived),
       "VNT-AI-0006: This AI feature needs your consent before sending code-derived content."},
      {"class 2 consent disabled",
       "INSERT INTO ai_feature_consents VALUES ('explain-commit', 'class-2', "
       "'vantorel-hosted', 0, 1, NULL);",
       request(DataClass::Class2CodeDerived),
       "VNT-AI-0006: This AI feature needs your consent before sending code-derived content."},
      {"class 2 consent of another class and provider",
       "INSERT INTO ai_feature_consents VALUES ('explain-commit', 'class-0', 'local', 1, 0, "
       "'2026-01-01T00:00:00Z');",
       request(DataClass::Class2CodeDerived), "ok"},
      {"class 3 despite consent and switch",
       "INSERT INTO ai_feature_consents VALUES ('explain-commit', 'class-3', "
       "'vantorel-hosted', 1, 1, '2026-01-01T00:00:00Z');"
       "INSERT INTO settings VALUES ('ai-features', 'explain-commit', 'on', 'global');",
       request(DataClass::Class3Sensitive),
       "VNT-AI-0003: This content class can never be sent to a remote AI provider."},
      {"switch before data class", "INSERT INTO settings VALUES ('ai', 'enabled', 'off', 'x');",
       request(DataClass::Class3Sensitive),
       "VNT-AI-0002: AI features are disabled on this device."},
      {"no adapter for the kind", "", request(DataClass::Class0SafeMetadata, ProviderKind::ByokGoogle),
       "VNT-AI-0004: This AI provider is not configured."},
      {"data class before adapter", "",
       request(DataClass::Class3Sensitive, ProviderKind::ByokGoogle),
       "VNT-AI-0003: This content class can never be sent to a remote AI provider."},
      {"49153 bytes", "",
       request(DataClass::Class0SafeMetadata, ProviderKind::VantorelHosted,
               std::string(49153 - 20, 'x')),
       "VNT-OPERATION-0002: The request was invalid."},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM settings; DELETE FROM ai_feature_consents; DELETE FROM ai_usage_events;");
    sql(c.setup);
    auto adapter = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
    const Result<AiResponse> result = gateway({adapter}).complete(c.request);
    const std::string got = result ? "ok" : result.error().code + ": " + result.error().summary;
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(adapter->received().size(), result ? 1u : 0u) << c.name;
    EXPECT_EQ(rows("SELECT count(*) FROM ai_usage_events"),
              std::vector<std::string>{result ? "1" : "0"})
        << c.name;
  }
}

TEST_F(GatewayTest, RefusalTextsNameTheFeatureAndProvider) {
  auto adapter = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  const AiGateway gw = gateway({adapter});
  EXPECT_EQ(outcome(gw.complete(request(DataClass::Class1RepoMetadata))),
            "VNT-AI-0007: This AI feature is turned off. | \"explain-commit\" sends class-1 "
            "repository metadata (branch names, commit subjects, paths). Its feature setting is "
            "off. Nothing was sent.");
  EXPECT_EQ(gw.complete(request(DataClass::Class0SafeMetadata, ProviderKind::EnterprisePrivate))
                .error()
                .what_happened,
            "No credentials or endpoint are stored for provider \"enterprise-private\".");
  const auto too_big = gw.complete(request(DataClass::Class0SafeMetadata,
                                           ProviderKind::VantorelHosted, std::string(49133, 'x')));
  EXPECT_EQ(outcome(too_big), "VNT-OPERATION-0002: The request was invalid. | the AI request "
                              "is 49153 bytes; the cap is 49152: narrow the scope");
}

TEST_F(GatewayTest, TheCapCountsUtf8BytesBeforeRedaction) {
  auto adapter = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  const AiGateway gw = gateway({adapter});
  // The system message is 20 bytes; "é" is two. A secret in the text does not count less
  // for being replaced by a shorter label.
  std::string content = kToken + " ";
  while (content.size() + 2 <= 49152 - 20) content += "\u00E9";
  if (content.size() < 49152 - 20) content += "x";
  ASSERT_EQ(content.size(), 49152u - 20);
  ASSERT_CALL_OK(gw.complete(request(DataClass::Class0SafeMetadata, ProviderKind::VantorelHosted,
                                content)));
  EXPECT_EQ(outcome(gw.complete(request(DataClass::Class0SafeMetadata,
                                        ProviderKind::VantorelHosted, content + "x"))),
            "VNT-OPERATION-0002: The request was invalid. | the AI request is 49153 bytes; the "
            "cap is 49152: narrow the scope");
}

TEST_F(GatewayTest, RedactsForRemoteProvidersAndRecordsOneUsageRow) {
  auto hosted = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  const AiGateway gw = gateway({hosted});
  AiRequest r = request(DataClass::Class0SafeMetadata);
  r.messages.push_back({"Bearer abcdefghijklmnopqrstuvwxyz and " + kToken, AiMessageRole::Assistant});
  const Result<AiResponse> answer = gw.complete(r);
  ASSERT_OK(answer);

  const std::vector<AiRequest> received = hosted->received();
  ASSERT_EQ(received.size(), 1u);
  const AiRequest& sent = received[0];
  ASSERT_EQ(sent.messages.size(), 3u);
  EXPECT_EQ(sent.messages[0].content, "You explain commits.");
  EXPECT_EQ(sent.messages[1].content, "explain [REDACTED:github-token]");
  EXPECT_EQ(sent.messages[1].role, AiMessageRole::User);
  EXPECT_EQ(sent.messages[2].content, "[REDACTED:bearer] and [REDACTED:github-token]");
  EXPECT_EQ(sent.messages[2].role, AiMessageRole::Assistant);
  EXPECT_EQ(sent.feature, r.feature);
  EXPECT_EQ(sent.passthrough, r.passthrough);
  EXPECT_EQ(sent.response_schema, r.response_schema);
  EXPECT_EQ(sent.max_tokens, 800u);

  // The gateway's report replaces the adapter's; the rest of the answer is the adapter's.
  EXPECT_EQ(json::to_json(*answer->redaction_report),
            R"({"hits":[{"kind":"bearer","count":1},{"kind":"github-token","count":2}]})");
  EXPECT_EQ(answer->text, "an answer");
  EXPECT_EQ(answer->model, "model-7");

  const auto usage = rows("SELECT substr(id, 1, 4), length(id), feature, provider, model, "
                          "data_class, input_tokens, output_tokens, redactions, created_at "
                          "FROM ai_usage_events");
  EXPECT_EQ(usage, std::vector<std::string>{"aiu-|40|explain-commit|vantorel-hosted|model-7|"
                                            "class-0|120|30|3|2026-01-01T00:00:00Z"});
}

TEST_F(GatewayTest, LocalRequestsReachTheAdapterUnchangedWithAnEmptyReport) {
  auto local = std::make_shared<RecordingAdapter>(ProviderKind::Local);
  const AiGateway gw = gateway({local});
  const Result<AiResponse> answer =
      gw.complete(request(DataClass::Class0SafeMetadata, ProviderKind::Local));
  ASSERT_OK(answer);
  EXPECT_EQ(local->received().at(0).messages.at(1).content, "explain " + kToken);
  EXPECT_EQ(answer->redaction_report, RedactionReport{});
  EXPECT_EQ(rows("SELECT provider, redactions FROM ai_usage_events"),
            std::vector<std::string>{"local|0"});
}

TEST_F(GatewayTest, AdapterAndUsageFailuresAreTheAnswer) {
  auto hosted = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  hosted->failure = ai_unavailable_error();
  AiGateway gw = gateway({hosted});
  EXPECT_EQ(gw.complete(request(DataClass::Class0SafeMetadata)).error(), ai_unavailable_error());
  EXPECT_EQ(rows("SELECT count(*) FROM ai_usage_events"), std::vector<std::string>{"0"});

  hosted->failure.reset();
  sql("CREATE TRIGGER refuse_usage BEFORE INSERT ON ai_usage_events "
      "BEGIN SELECT RAISE(ABORT, 'usage refused'); END;");
  EXPECT_EQ(outcome(gw.complete(request(DataClass::Class0SafeMetadata))),
            "VNT-STORE-0001: The local app database failed. | cannot record AI usage: usage "
            "refused");
  EXPECT_EQ(hosted->received().size(), 2u);  // the answer came, and was discarded
}

TEST_F(GatewayTest, ReadFailuresNameTheirStep) {
  auto hosted = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  const AiGateway gw = gateway({hosted});
  sql("DROP TABLE ai_feature_consents;");
  EXPECT_EQ(outcome(gw.complete(request(DataClass::Class2CodeDerived))),
            "VNT-STORE-0001: The local app database failed. | cannot read consent: no such "
            "table: ai_feature_consents");
  EXPECT_EQ(gw.consent_list().error().what_happened,
            "cannot list consents: no such table: ai_feature_consents");
  EXPECT_EQ(gw.consent_set("f", DataClass::Class2CodeDerived, ProviderKind::VantorelHosted, true,
                           true)
                .error()
                .what_happened,
            "cannot write consent: no such table: ai_feature_consents");
  sql("DROP TABLE settings;");
  EXPECT_EQ(outcome(gw.complete(request(DataClass::Class0SafeMetadata))),
            "VNT-STORE-0001: The local app database failed. | cannot read setting: no such "
            "table: settings");
  EXPECT_EQ(gw.set_setting("a", "b", "c").error().what_happened,
            "cannot write setting: no such table: settings");
  EXPECT_EQ(gw.set_setting("a", "b", std::nullopt).error().what_happened,
            "cannot reset setting: no such table: settings");
  EXPECT_TRUE(hosted->received().empty());
}

TEST_F(GatewayTest, ConsentsUpsertAndListInFeatureOrder) {
  const AiGateway gw = gateway({});
  ASSERT_CALL_OK(gw.consent_set("explain-commit", DataClass::Class2CodeDerived,
                           ProviderKind::VantorelHosted, true, true));
  ASSERT_CALL_OK(gw.consent_set("compose", DataClass::Class1RepoMetadata, ProviderKind::Local, false,
                           false));
  auto first = gw.consent_get("explain-commit");
  ASSERT_OK(first);
  EXPECT_EQ(json::to_json(**first),
            R"({"dataClass":"class-2","enabled":true,"feature":"explain-commit",)"
            R"("grantedAt":"2026-01-01T00:00:00Z","provider":"vantorel-hosted",)"
            R"("requiresPreview":true})");

  // Revoking clears the grant time; granting again sets a new one.
  ASSERT_CALL_OK(gw.consent_set("explain-commit", DataClass::Class2CodeDerived,
                           ProviderKind::VantorelHosted, false, true));
  EXPECT_EQ(gw.consent_get("explain-commit").value()->granted_at, std::nullopt);
  ASSERT_CALL_OK(gw.consent_set("explain-commit", DataClass::Class2CodeDerived,
                           ProviderKind::VantorelHosted, true, false));
  EXPECT_EQ(gw.consent_get("explain-commit").value()->granted_at, "2026-01-01T00:00:01Z");

  auto listed = gw.consent_list();
  ASSERT_OK(listed);
  EXPECT_EQ(json::to_json(*listed),
            R"([{"dataClass":"class-1","enabled":false,"feature":"compose","grantedAt":null,)"
            R"("provider":"local","requiresPreview":false},)"
            R"({"dataClass":"class-2","enabled":true,"feature":"explain-commit",)"
            R"("grantedAt":"2026-01-01T00:00:01Z","provider":"vantorel-hosted",)"
            R"("requiresPreview":false}])");
  EXPECT_EQ(gw.consent_get("missing").value(), std::nullopt);
  EXPECT_EQ(rows("SELECT count(*) FROM ai_feature_consents"), std::vector<std::string>{"2"});
}

TEST_F(GatewayTest, SettingsReadUpsertKeepingTheSourceAndDelete) {
  const AiGateway gw = gateway({});
  EXPECT_EQ(gw.get_setting("ai-features", "explain-commit").value(), std::nullopt);
  sql("INSERT INTO settings VALUES ('ai-features', 'explain-commit', 'off', 'organization');");
  ASSERT_CALL_OK(gw.set_setting("ai-features", "explain-commit", "on"));
  ASSERT_CALL_OK(gw.set_setting("ai-features", "compose", "off"));
  EXPECT_EQ(gw.get_setting("ai-features", "explain-commit").value(), "on");
  EXPECT_EQ(rows("SELECT group_id, key, value, source FROM settings ORDER BY key"),
            (std::vector<std::string>{"ai-features|compose|off|global",
                                      "ai-features|explain-commit|on|organization"}));
  ASSERT_CALL_OK(gw.set_setting("ai-features", "compose", std::nullopt));
  ASSERT_CALL_OK(gw.set_setting("ai-features", "never-stored", std::nullopt));
  EXPECT_EQ(rows("SELECT key FROM settings"), std::vector<std::string>{"explain-commit"});
}

TEST_F(GatewayTest, ConcurrentRequestsEachGetTheirOwnUsageRow) {
  auto hosted = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted);
  const AiGateway gw = gateway({hosted});
  ASSERT_CALL_OK(gw.consent_set("explain-commit", DataClass::Class2CodeDerived,
                                ProviderKind::VantorelHosted, true, true));
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (!gw.complete(request(DataClass::Class2CodeDerived))) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(hosted->received().size(), 30u);
  EXPECT_EQ(rows("SELECT count(DISTINCT id), sum(redactions) FROM ai_usage_events"),
            std::vector<std::string>{"30|30"});
}

TEST_F(GatewayTest, ALaterAdapterOfTheSameKindReplacesTheFirst) {
  auto first = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted, "first");
  auto second = std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted, "second");
  AiGateway gw = gateway({first}).with_provider(second);
  EXPECT_TRUE(gw.has_provider(ProviderKind::VantorelHosted));
  EXPECT_FALSE(gw.has_provider(ProviderKind::ByokAnthropic));
  ASSERT_CALL_OK(gw.complete(request(DataClass::Class0SafeMetadata)));
  EXPECT_TRUE(first->received().empty());
  EXPECT_EQ(second->received().size(), 1u);
  EXPECT_EQ(gw.providers().at(1).retention_declaration, "second");
}

}  // namespace
}  // namespace vnt::ai_gateway
