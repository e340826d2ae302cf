// Commit explanations through a started core: real repositories, the real gateway on app.db
// (consents, switches, usage rows), the hosted adapter registered at start-up and the fake
// cloud on 127.0.0.1 behind the real HTTPS transport. What was asked of the service, what was
// saved in the common Git folder and what the ledger kept are read back after each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ai/explain_flow.h"
#include "ai/hosted_adapter.h"
#include "app_core_fixture.h"
#include "fakes/cloud_server.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/json/json.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
namespace gateway = ::vnt::ai_gateway;
using fakes::cloud_json;
using testing::AppCoreTest;
using ::vnt::testing::GitRepo;
using ::vnt::testing::read_file;
using ::vnt::testing::write_file;

constexpr const char* kExplain = "/v1/ai/explain-commit";
constexpr const char* kSecret = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";

// The service's answer around `text`.
std::string service_answer(std::string_view text, std::string_view model = "m1") {
  json::Value answer = json::Value::object();
  answer.set("text", text);
  answer.set("model", model);
  auto usage = json::parse(R"({"inputTokens":10,"outputTokens":20})");
  answer.set("usage", *usage);
  return answer.dump();
}

constexpr const char* kCleanText =
    R"({"summary":["Adds b."],"observed":["b.txt is new"],"inference":["likely a fixture"],)"
    R"("impact":[],"recommendation":["none"],"risk":[],"unknowns":["why"]})";

std::string member_text(const json::Value& value, std::string_view key) {
  const json::Value* found = value.find(key);
  if (!found) return "<absent>";
  return found->is_string() ? found->as_string() : found->dump();
}

class ExplainTest : public AppCoreTest {
 protected:
  void SetUp() override {
    repo_.commit("first", "a.txt", "one\n");
    oid_ = repo_.commit("second", "b.txt", "two\n");
    seed("INSERT INTO settings VALUES ('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
         "('cloud', 'sessionExpiresAt', '2099-01-01T00:00:00Z', 'global');");
    AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(server_.endpoint());
    options.cloud_transport = cloud::HttpCloudTransport::for_endpoint(*options.cloud_endpoint);
    options.credential_access = secrets_;
    start(system_git("/usr/bin/git"), std::move(options));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    repo_id_ = added->id;
    secrets_->put(broker::CLOUD_SESSION_ENTRY,
                  broker::write_stored_session({"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
  }

  void consent() {
    auto given = core_->assistant().ai_feature_consent_set("explain-commit", gateway::ProviderKind::VantorelHosted,
                                               gateway::DataClass::Class1RepoMetadata, true, true);
    ASSERT_OK(given);
  }
  Result<json::Value> explain(std::string_view revision, bool force = false,
                              std::optional<gateway::ProviderKind> provider = std::nullopt) {
    return core_->assistant().ai_explain_commit(repo_id_, revision, force, provider);
  }
  std::string saved_text(const std::string& oid) {
    const fs::path file = repo_.root() / ".git" / "vantorel" / "ai-reports" / (oid + ".json");
    return fs::exists(file) ? read_file(file) : "<none>";
  }
  std::size_t usage_rows() { return rows("SELECT id FROM ai_usage_events").size(); }
  std::size_t requests() { return server_.requests("POST", kExplain).size(); }

  GitRepo repo_;
  std::string oid_;
  std::string repo_id_;
  fakes::CloudServer server_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
};

TEST_F(ExplainTest, AnExplanationIsAskedOnceSavedAndThenAnsweredFromTheSavedReport) {
  consent();
  server_.serve_sequence("POST", kExplain,
                         {cloud_json(200, service_answer(kCleanText)),
                          cloud_json(200, service_answer(kCleanText, "m2"))});
  auto first = explain("main");
  ASSERT_OK(first);
  EXPECT_EQ(member_text(*first, "feature"), "explain-commit");
  EXPECT_EQ(member_text(*first, "label"), ai::EXPLANATION_LABEL);
  EXPECT_EQ(member_text(*first, "model"), "m1");
  EXPECT_EQ(member_text(*first, "provider"), "vantorel-hosted");
  EXPECT_EQ(member_text(*first, "retentionDeclaration"), ai::HOSTED_DISCLOSURE);
  EXPECT_EQ(member_text(*first, "usage"), R"({"inputTokens":10,"outputTokens":20})");
  EXPECT_EQ(member_text(*first, "redactionReport"), R"({"hits":[]})");
  EXPECT_EQ(member_text(*first->find("result"), "observed"), R"(["b.txt is new"])");
  EXPECT_EQ(first->size(), 8u);

  // One request: sorted keys, the two messages, the schema, 2400 tokens.
  auto sent = server_.requests("POST", kExplain);
  ASSERT_EQ(sent.size(), 1u);
  auto body = json::parse(sent[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->dump(), sent[0].body);
  EXPECT_EQ(member_text(*body, "feature"), "explain-commit");
  EXPECT_EQ(member_text(*body, "maxTokens"), "2400");
  ASSERT_EQ(body->find("messages")->size(), 2u);
  EXPECT_EQ(member_text(body->find("messages")->as_array()[0], "role"), "system");
  EXPECT_EQ(member_text(body->find("messages")->as_array()[1], "role"), "user");
  EXPECT_NE(member_text(body->find("messages")->as_array()[1], "content").find(oid_), std::string::npos);
  EXPECT_EQ(member_text(*body->find("responseSchema"), "name"), "explanation");
  EXPECT_EQ(rows("SELECT feature, provider, model, data_class, input_tokens, output_tokens FROM ai_usage_events"),
            std::vector<std::string>{"explain-commit|vantorel-hosted|m1|class-1|10|20"});

  // Saved under the full id, found under any name of the commit, also with the setting off.
  EXPECT_EQ(saved_text(oid_), R"({"version":1,"oid":")" + oid_ + R"(","explanation":)" + first->dump() + "}");
  {
    auto done = core_->settings().settings_write({SettingsWritePatch{"ai", "provider", "none"}});
    ASSERT_OK(done);
  }
  for (std::string revision : {oid_.substr(0, 8), std::string("HEAD")}) {
    auto again = explain(revision);
    ASSERT_OK(again);
    EXPECT_EQ(*again, *first) << revision;
    auto loaded = core_->assistant().ai_load_saved_commit_report(repo_id_, revision);
    ASSERT_OK(loaded);
    ASSERT_TRUE(*loaded);
    EXPECT_EQ(**loaded, *first);
  }
  EXPECT_EQ(requests(), 1u);

  // Regenerating asks again and replaces the report.
  {
    auto done = core_->settings().settings_write({SettingsWritePatch{"ai", "provider", "hosted"}});
    ASSERT_OK(done);
  }
  auto regenerated = explain(oid_, true);
  ASSERT_OK(regenerated);
  EXPECT_EQ(member_text(*regenerated, "model"), "m2");
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(usage_rows(), 2u);
  auto loaded = core_->assistant().ai_load_saved_commit_report(repo_id_, oid_);
  ASSERT_OK(loaded);
  EXPECT_EQ(member_text(**loaded, "model"), "m2");
}

TEST_F(ExplainTest, RefusalsSendNothingAndRecordNoUsage) {
  struct Case {
    const char* name;
    const char* sql;  // run after consent
    std::optional<gateway::ProviderKind> requested;
    std::string outcome;
  };
  const Case cases[] = {
      {"setting none", "UPDATE settings SET value = 'none' WHERE group_id = 'ai' AND key = 'provider'",
       std::nullopt, "VNT-AI-0004: No credentials or endpoint are stored for provider \"none\"."},
      {"no setting", "DELETE FROM settings WHERE group_id = 'ai' AND key = 'provider'", std::nullopt,
       "VNT-AI-0004: No credentials or endpoint are stored for provider \"none\"."},
      {"setting none, hosted asked",
       "UPDATE settings SET value = 'none' WHERE group_id = 'ai' AND key = 'provider'",
       gateway::ProviderKind::VantorelHosted,
       "VNT-OPERATION-0002: the AI provider setting is \"none\", which does not allow vantorel-hosted"},
      {"local asked", "", gateway::ProviderKind::Local,
       "VNT-OPERATION-0002: the AI provider setting is \"hosted\", which does not allow local"},
      {"feature switch off",
       "UPDATE settings SET value = 'off' WHERE group_id = 'ai-features' AND key = 'explain-commit'",
       std::nullopt, "VNT-AI-0007: \"explain-commit\" sends class-1 repository metadata (branch names, commit subjects, paths). Its feature setting is off. Nothing was sent."},
      {"AI switched off", "INSERT INTO settings VALUES ('ai', 'enabled', 'off', 'policy')", std::nullopt,
       "VNT-AI-0002: The administrator setting ai.enabled is off; no AI request is made while it is off."},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM ai_feature_consents; DELETE FROM settings WHERE group_id IN ('ai', 'ai-features')");
    consent();
    if (*c.sql) exec(c.sql);
    EXPECT_EQ(testing::outcome(explain(oid_, false, c.requested)), c.outcome) << c.name;
  }
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(usage_rows(), 0u);
  EXPECT_EQ(saved_text(oid_), "<none>");
}

TEST_F(ExplainTest, TheProviderChoiceFollowsTheSettingAndWhatTheGatewayHolds) {
  const gateway::AiGateway with_hosted = gateway::AiGateway(core_->store(), nullptr)
      .with_provider(std::make_shared<ai::HostedAiAdapter>(nullptr));
  const gateway::AiGateway without_hosted = gateway::AiGateway(core_->store(), nullptr)
      .with_provider(std::make_shared<gateway::DeferredLocalAdapter>());
  using K = gateway::ProviderKind;
  struct Case {
    const gateway::AiGateway* gw;
    AiProviderSetting setting;
    std::optional<K> requested;
    std::string outcome;
  };
  const std::string none_setting = "VNT-OPERATION-0002: the AI provider setting is \"none\", which does not allow ";
  const std::string hosted_setting = "VNT-OPERATION-0002: the AI provider setting is \"hosted\", which does not allow ";
  const Case cases[] = {
      {&with_hosted, AiProviderSetting::None, std::nullopt,
       "VNT-AI-0004: No credentials or endpoint are stored for provider \"none\"."},
      {&with_hosted, AiProviderSetting::None, K::Local, none_setting + "local"},
      {&with_hosted, AiProviderSetting::None, K::VantorelHosted, none_setting + "vantorel-hosted"},
      {&with_hosted, AiProviderSetting::Hosted, std::nullopt, "vantorel-hosted"},
      {&with_hosted, AiProviderSetting::Hosted, K::VantorelHosted, "vantorel-hosted"},
      {&with_hosted, AiProviderSetting::Hosted, K::ByokAnthropic, hosted_setting + "byok-anthropic"},
      {&with_hosted, AiProviderSetting::Hosted, K::EnterprisePrivate, hosted_setting + "enterprise-private"},
      {&without_hosted, AiProviderSetting::Hosted, std::nullopt,
       "VNT-AI-0004: No credentials or endpoint are stored for provider \"hosted\"."},
      {&without_hosted, AiProviderSetting::Hosted, K::VantorelHosted,
       "VNT-AI-0004: No credentials or endpoint are stored for provider \"vantorel-hosted\"."},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto chosen = ai::select_explain_provider(*c.gw, c.setting, c.requested);
    EXPECT_EQ(chosen ? std::string(gateway::provider_text(*chosen)) : testing::outcome(chosen), c.outcome)
        << "case " << n;
    ++n;
  }
}

TEST_F(ExplainTest, AnswersThatAreCutOrProseAreLabelledAndSavedWithTheirFallback) {
  consent();
  const std::string cut = std::string(kCleanText).substr(0, 40);
  server_.serve_sequence("POST", kExplain,
                         {cloud_json(200, service_answer(cut)),
                          cloud_json(200, service_answer("This commit adds b."))});
  auto partial = explain(oid_);
  ASSERT_OK(partial);
  EXPECT_EQ(member_text(*partial->find("result"), "summary"), R"(["Adds b."])");
  auto prose = explain(oid_, true);
  ASSERT_OK(prose);
  // The fallback is built from the commit's own facts.
  EXPECT_NE(member_text(*prose->find("result"), "observed").find("second"), std::string::npos)
      << prose->dump();
  auto loaded = core_->assistant().ai_load_saved_commit_report(repo_id_, oid_);
  ASSERT_OK(loaded);
  EXPECT_EQ(**loaded, *prose);
}

TEST_F(ExplainTest, ACommitOffHeadsHistoryAndARootCommitAreExplainedWithTheirFacts) {
  consent();
  server_.serve("POST", kExplain, cloud_json(200, service_answer(kCleanText)));
  repo_.git({"checkout", "-q", "-b", "side", "HEAD~1"});
  const std::string off = repo_.commit("side work", "c.txt", "three\n");
  repo_.git({"checkout", "-q", "main"});
  const std::string root = repo_.git({"rev-list", "--max-parents=0", "HEAD"}).substr(0, 40);
  {
    auto done = explain("side");
    ASSERT_OK(done);
  }
  {
    auto done = explain(root);
    ASSERT_OK(done);
  }
  auto sent = server_.requests("POST", kExplain);
  ASSERT_EQ(sent.size(), 2u);
  // The facts travel as JSON inside the user message, itself a JSON text in the body.
  EXPECT_NE(sent[0].body.find(R"(\"baseIsAncestor\":false)"), std::string::npos);
  EXPECT_NE(sent[0].body.find(off), std::string::npos);
  EXPECT_NE(sent[1].body.find(R"(\"filesChanged\":0)"), std::string::npos) << sent[1].body;
  EXPECT_NE(saved_text(off), "<none>");
  EXPECT_NE(saved_text(root), "<none>");
}

TEST_F(ExplainTest, SecretsOfTheCommitAndTheSessionReachNeitherTheServiceNorTheAnswerNorTheCache) {
  consent();
  const std::string leaky = repo_.commit(std::string("rotate ") + kSecret, "c.txt", "x\n");
  // Prose: the fallback quotes the subject back; and a model repeating a token.
  server_.serve_sequence("POST", kExplain,
                         {cloud_json(200, service_answer("no JSON here")),
                          cloud_json(200, service_answer(std::string(R"({"summary":["saw )") + kSecret + R"("]})"))});
  auto fallback = explain(leaky);
  ASSERT_OK(fallback);
  auto echoed = explain(leaky, true);
  ASSERT_OK(echoed);
  for (const auto& request : server_.requests("POST", kExplain))
    EXPECT_EQ(request.body.find(kSecret), std::string::npos);
  for (const std::string& text : {fallback->dump(), echoed->dump(), saved_text(leaky)}) {
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    EXPECT_EQ(text.find("tok-1"), std::string::npos);
    EXPECT_EQ(text.find("rt-1"), std::string::npos);
  }
  EXPECT_NE(fallback->dump().find("[REDACTED:"), std::string::npos) << fallback->dump();
  EXPECT_NE(member_text(*fallback, "redactionReport"), R"({"hits":[]})");
}

TEST_F(ExplainTest, ASaveThatFailsIsTheAnswerAndTheUsageStaysCounted) {
  consent();
  server_.serve("POST", kExplain, cloud_json(200, service_answer(kCleanText)));
  // A file where the cache's folder belongs: unreadable, so only a regeneration asks.
  write_file(repo_.root() / ".git" / "vantorel", "");
  auto unread = explain(oid_);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().code, "VNT-AI-0008");
  EXPECT_EQ(requests(), 0u);
  auto failed = explain(oid_, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-AI-0008");
  EXPECT_EQ(failed.error().summary, "Vantorel could not access the local AI report cache.");
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(usage_rows(), 1u);
  // Loading reports the same folder as unreadable, not as "no report".
  auto loaded = core_->assistant().ai_load_saved_commit_report(repo_id_, oid_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, "VNT-AI-0008");
}

TEST_F(ExplainTest, ARejectedSessionSignsOnlyTheCloudOut) {
  consent();
  server_.serve_sequence("POST", kExplain,
                         {cloud_json(200, service_answer(kCleanText)), cloud_json(401, ""),
                          cloud_json(401, "")});
  server_.serve("POST", "/v1/session/refresh",
                cloud_json(200, R"({"user":{"id":"acct-1","email":"a@example.test","displayName":"A"},)"
                                R"("sessionToken":"tok-2","refreshToken":"rt-2","expiresAt":"2099-01-01T00:00:00Z",)"
                                R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})"));
  {
    auto done = explain(oid_);
    ASSERT_OK(done);
  }
  auto refused = explain(oid_, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-CLOUD-0401");
  EXPECT_EQ(refused.error().what_happened.find("tok-"), std::string::npos);
  EXPECT_FALSE(secrets_->get(broker::CLOUD_SESSION_ENTRY));
  // The earlier report, the consent and the usage row stay.
  auto loaded = core_->assistant().ai_load_saved_commit_report(repo_id_, oid_);
  ASSERT_OK(loaded);
  EXPECT_TRUE(*loaded);
  EXPECT_EQ(usage_rows(), 1u);
  EXPECT_EQ(rows("SELECT feature, enabled FROM ai_feature_consents"),
            std::vector<std::string>{"explain-commit|1"});
}

TEST_F(ExplainTest, AnUnknownRepositoryOrRevisionEndsTheCommandBeforeAnythingElse) {
  EXPECT_EQ(core_->assistant().ai_explain_commit("nope", oid_, false, std::nullopt).error().code,
            "VNT-REPO-DISCOVERY-0001");
  EXPECT_EQ(core_->assistant().ai_load_saved_commit_report("nope", oid_).error().code, "VNT-REPO-DISCOVERY-0001");
  EXPECT_EQ(testing::outcome(explain("--output=x")),
            "VNT-OPERATION-0002: \"--output=x\" is not a revision of this repository.");
  EXPECT_FALSE(fs::exists(repo_.root() / "x"));
  auto none = core_->assistant().ai_load_saved_commit_report(repo_id_, oid_);
  ASSERT_OK(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(requests(), 0u);
}

}  // namespace
}  // namespace vnt::core
