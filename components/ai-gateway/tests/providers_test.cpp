#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_adapter.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"

namespace vnt::ai_gateway {
namespace {

using testing::GatewayTest;
using testing::RecordingAdapter;

const std::string kLocalEntry =
    R"("kind":"local","configured":false,"capabilities":{"structuredOutput":true,)"
    R"("streaming":false,"toolCalling":false,"maxContextTokens":0},)"
    R"("retentionDeclaration":"Local inference (when shipped): nothing leaves the device; )"
    R"(model files are downloaded only with explicit consent, size display, and checksum )"
    R"(verification.",)";
const std::string kHostedEntry =
    R"({"kind":"vantorel-hosted","configured":true,"capabilities":{"structuredOutput":true,)"
    R"("streaming":true,"toolCalling":false,"maxContextTokens":128000},)"
    R"("retentionDeclaration":"kept for 30 days","note":""})";

TEST_F(GatewayTest, ProviderListingPutsLocalFirstWithTheNoteOfHowItGotThere) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<AiProviderAdapter>> adapters;
    std::string expected;
  } cases[] = {
      {"nothing registered", {},
       "[{" + kLocalEntry + R"("note":"Deferred provider; not available in the shipped desktop."}])"},
      {"hosted alone", {std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted)},
       "[{" + kLocalEntry + R"("note":"Deferred provider; not available in the shipped desktop."},)" +
           kHostedEntry + "]"},
      {"hosted registered before local",
       {std::make_shared<RecordingAdapter>(ProviderKind::VantorelHosted),
        std::make_shared<DeferredLocalAdapter>()},
       "[{" + kLocalEntry +
           R"("note":"This deferred provider is not available in the shipped desktop."},)" +
           kHostedEntry + "]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_json(gateway(c.adapters).providers()), c.expected) << c.name;
  }

  // Any non-local kind counts as configured; the kinds come in their order.
  auto listing = gateway({std::make_shared<RecordingAdapter>(ProviderKind::EnterprisePrivate),
                          std::make_shared<RecordingAdapter>(ProviderKind::ByokAnthropic)})
                     .providers();
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[1].kind, ProviderKind::ByokAnthropic);
  EXPECT_EQ(listing[2].kind, ProviderKind::EnterprisePrivate);
  EXPECT_TRUE(listing[2].configured);
  EXPECT_EQ(listing[2].note, "");
}

TEST(ProviderForms, StatusCapabilitiesKindsAndUsageAreWrittenInTheirOrder) {
  EXPECT_EQ(json::to_json(std::vector<AiProviderInfo>{}), "[]");
  const AiProviderInfo nothing{ProviderKind::ByokOpenrouter, false, {}, "", "n"};
  EXPECT_EQ(json::to_json(nothing),
            R"({"kind":"byok-openrouter","configured":false,"capabilities":{)"
            R"("structuredOutput":false,"streaming":false,"toolCalling":false,)"
            R"("maxContextTokens":0},"retentionDeclaration":"","note":"n"})");
  std::string kinds;
  for (int i = 0; i <= static_cast<int>(ProviderKind::EnterprisePrivate); ++i) {
    const auto kind = static_cast<ProviderKind>(i);
    kinds += json::to_json(kind) + " ";
    EXPECT_EQ("\"" + std::string(provider_text(kind)) + "\"", json::to_json(kind));
  }
  EXPECT_EQ(kinds,
            R"("local" "byok-anthropic" "byok-google" "byok-openrouter" "vantorel-hosted" )"
            R"("enterprise-private" )");
  EXPECT_EQ(json::to_json(DataClass::Class2CodeDerived), R"("class2-code-derived")");
  EXPECT_EQ(json::to_json(AiUsage{}), R"({"inputTokens":0,"outputTokens":0})");
  EXPECT_EQ(json::to_json(AiUsage{4294967295u, 7}), R"({"inputTokens":4294967295,"outputTokens":7})");
  EXPECT_EQ(data_class_stored_text(DataClass::Class3Sensitive), "class-3");
  auto read = json::from_json<ProviderKind>(R"("Local")");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message.substr(0, 24), "unknown variant `Local`,");
}

TEST_F(GatewayTest, ShippedPlaceholdersAnswerTheirFixedTexts) {
  const DeferredLocalAdapter local;
  EXPECT_EQ(local.disclosure().size(), 154u);
  EXPECT_EQ(json::to_json(local.capabilities()),
            R"({"structuredOutput":true,"streaming":false,"toolCalling":false,)"
            R"("maxContextTokens":0})");
  NoNetworkTransport transport;
  AiRequest r;
  r.provider = ProviderKind::Local;
  EXPECT_EQ(local.complete(transport, r).error(), ai_unavailable_error());

  const VntError none = transport.send("{}").error();
  EXPECT_EQ(none, no_provider_error());
  EXPECT_EQ(none.code, "VNT-AI-0002");
  EXPECT_EQ(none.summary, "This build has no AI provider.");
  EXPECT_EQ(none.what_remains_safe, "Nothing was sent. No repository content left this device.");
  EXPECT_EQ(none.recommended_action,
            "Every Git feature works without AI. Provider-backed assistance arrives in a later "
            "release.");
  EXPECT_EQ(none.details, std::nullopt);

  // Through the gateway: the checks pass without redaction, the placeholder refuses, and no
  // usage row is written.
  AiGateway gw = AiGateway(store_, std::make_shared<NoNetworkTransport>())
                     .with_provider(std::make_shared<DeferredLocalAdapter>());
  r.feature = "explain-commit";
  r.messages = {{"text", AiMessageRole::User}};
  EXPECT_EQ(gw.complete(r).error(), ai_unavailable_error());
  EXPECT_EQ(rows("SELECT count(*) FROM ai_usage_events"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace vnt::ai_gateway
