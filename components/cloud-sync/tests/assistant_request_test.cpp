// The hosted assistant's request against the fake cloud: its body, its own time limit (short
// here), the one retry after a rejected session and none after anything else, and the
// session locks it holds for the whole call, which keep another process's status waiting.
#include <filesystem>
#include <thread>

#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

namespace fs = std::filesystem;
using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;
using ::vnt::testing::eventually;

constexpr const char* kExplain = "/v1/ai/explain-commit";

json::Value messages() {
  json::Value list = json::Value::array();
  for (const auto& [role, content] : {std::pair{"system", "Explain commits."}, {"user", "abc123"}}) {
    json::Value message = json::Value::object();
    message.set("role", role);
    message.set("content", content);
    list.push_back(std::move(message));
  }
  return list;
}

class AssistantRequestTest : public SessionTest {
 protected:
  AssistantRequestTest() { sign_in(); }

  Result<json::Value> explain(const CloudSync& cloud,
                              const std::optional<json::Value>& schema = std::nullopt) {
    return cloud.explain_commit("commit-explanation", messages(), 600, schema);
  }
};

TEST_F(AssistantRequestTest, TheBodyHasSortedKeysAndTheSchemaOnlyWhenGiven) {
  const std::string answer = R"({"model":"m1","text":"It renames a file.","usage":{"inputTokens":5}})";
  server_.serve("POST", kExplain, cloud_json(200, answer));
  auto plain = explain(cloud());
  ASSERT_OK(plain);
  EXPECT_EQ(plain->dump(), answer);
  auto schema = json::parse(R"({"type":"object","properties":{"summary":{"type":"string"}},"x":[1,null]})");
  ASSERT_TRUE(schema);
  auto structured = explain(cloud(), *schema);
  ASSERT_OK(structured);

  const std::string base =
      R"({"feature":"commit-explanation","maxTokens":600,"messages":[{"content":"Explain commits.",)"
      R"("role":"system"},{"content":"abc123","role":"user"}])";
  auto sent = server_.requests("POST", kExplain);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, base + "}");
  EXPECT_EQ(sent[1].body, base + R"(,"responseSchema":{"properties":{"summary":{"type":"string"}},"type":"object","x":[1,null]}})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-rt-1");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

// The model's words are a peer's text: a token this device holds, or anything shaped like a
// credential, never reaches the answer that is shown, saved and counted.
TEST_F(AssistantRequestTest, TheAnswerCarriesNoSecretOfTheDevice) {
  const std::string provider = "glpat-provider-token-0123456789";
  auto stored = broker_->store_provider_connection("c1", provider);
  ASSERT_OK(stored);
  const std::string shaped = "ghp_ZZZZzzzz9999yyyy8888xxxx7777wwww6666";
  json::Value answer = json::Value::object();
  answer.set("model", "m " + provider);
  answer.set("text", "It uses " + provider + " and " + shaped + ".");
  server_.serve("POST", kExplain, cloud_json(200, answer.dump()));
  auto got = explain(cloud());
  ASSERT_OK(got);
  const std::string text = got->dump();
  for (const std::string& secret : {provider, shaped})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  EXPECT_EQ(got->find("text")->as_string(),
            "It uses [REDACTED:device-secret] and [REDACTED:github-token].");
}

TEST_F(AssistantRequestTest, OnlyARejectedSessionIsRetriedAndOnlyOnce) {
  ProviderReply slow = cloud_json(200, "{}");
  slow.delay_head = std::chrono::seconds(20);
  const ProviderReply refreshed = cloud_json(200, grant_body("u1", "d1", "rt-2"));
  struct Case {
    const char* name;
    std::vector<ProviderReply> answers;
    std::vector<ProviderReply> refreshes;
    std::string outcome;  // the body, or the error's code and what happened
    std::size_t sends;
    bool signed_in_after;
  };
  const Case cases[] = {
      {"401, refreshed, answered", {cloud_json(401, ""), cloud_json(200, R"({"text":"t"})")},
       {refreshed}, R"({"text":"t"})", 2, true},
      {"401 twice", {cloud_json(401, ""), cloud_json(401, "")}, {refreshed},
       "VNT-CLOUD-0401 " + cloud_sign_in_required_error().what_happened, 2, false},
      {"401, the refresh refused", {cloud_json(401, "")}, {cloud_json(401, "")},
       "VNT-CLOUD-0401 " + cloud_sign_in_required_error().what_happened, 1, false},
      {"a 3xx answer", {cloud_json(302, R"({"text":"t"})")}, {},
       "VNT-CLOUD-0510 the AI service refused the request with HTTP 302", 1, true},
      {"a dropped connection", {fakes::cloud_dropped()}, {}, "VNT-CLOUD-0503", 1, true},
      {"a server error", {cloud_refusal(500, "VNT-CLOUD-0503", "busy")}, {}, "VNT-CLOUD-0503", 1, true},
      {"a model slower than the limit", {slow}, {}, "VNT-CLOUD-0503", 1, true},
  };
  // The limit of 65 seconds, shortened; the other requests keep theirs.
  CloudSync bounded = make_cloud({.assistant_limit = std::chrono::seconds(1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in();
    server_.serve_sequence("POST", kExplain, c.answers);
    if (!c.refreshes.empty()) server_.serve_sequence("POST", "/v1/session/refresh", c.refreshes);
    auto answer = explain(bounded);
    std::string outcome = answer ? answer->dump() : answer.error().code;
    if (!answer && answer.error().code != "VNT-CLOUD-0503")
      outcome += " " + answer.error().what_happened;
    EXPECT_EQ(outcome, c.outcome);
    auto sent = server_.requests("POST", kExplain);
    EXPECT_EQ(sent.size(), c.sends);
    EXPECT_EQ(server_.refresh_count(), c.refreshes.size());
    // The retry sends the very same body with the new token.
    if (sent.size() == 2) {
      EXPECT_EQ(sent[1].body, sent[0].body);
      EXPECT_EQ(sent[1].header("Authorization"), "Bearer st-rt-2");
    }
    auto stored = cloud().read_stored_session();
    ASSERT_OK(stored);
    EXPECT_EQ(stored->has_value(), c.signed_in_after);
  }
}

// The helper's part (see `HelperProcess`): "status" asks for the cloud status with a wait of
// one second for the lock file, expects the coordination refusal, says "refused", waits for
// "released", then asks again and expects a signed-out status.
int run_status_helper(const fs::path& folder) {
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) return 10;
  CloudEndpoint endpoint;
  endpoint.api_origin = std::string(fakes::CloudServer::kOrigin);
  CloudSync cloud(*opened,
                  std::make_shared<broker::CredentialBroker>(
                      *opened, std::make_unique<broker::OsCredentialStore>(
                                   std::make_shared<MemoryCredentialAccess>())),
                  endpoint, nullptr, {.lock_file_wait = std::chrono::seconds(1)});
  auto waiting = cloud.status();
  if (waiting) return 11;
  if (waiting.error().what_happened !=
      "cannot coordinate the desktop session with another app process: another app process "
      "has held the session lock for 1 second")
    return 12;
  ::vnt::testing::write_file(folder / "refused", "");
  if (!eventually([&] { return fs::exists(folder / "released"); })) return 13;
  auto after = cloud.status();
  if (!after || after->find("state")->as_string() != "signed-out") return 14;
  return 0;
}

TEST(AssistantStatusHelper, RunsItsRoleWhenStartedAsAHelper) {
  const auto helper = helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  end_helper(run_status_helper(helper->second));
}

TEST_F(AssistantRequestTest, AnotherProcessWaitingBehindAHeldCallFailsAfterItsBoundAndLaterSucceeds) {
  // The model takes 40 seconds, cut short once the other process has given up waiting.
  ProviderReply slow = cloud_json(200, R"({"text":"done"})");
  slow.delay_head = std::chrono::seconds(40);
  server_.serve_once("POST", kExplain, slow);
  std::optional<Result<json::Value>> answer;
  std::thread call([&] { answer.emplace(explain(cloud())); });
  ASSERT_TRUE(eventually([&] { return !server_.requests("POST", kExplain).empty(); }));

  const fs::path folder = dir_.path();
  HelperProcess other("AssistantStatusHelper.*", "status", folder);
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "refused"); }));
  server_.api().reset();  // lets the held answer go
  call.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_OK(*answer);
  EXPECT_EQ((*answer)->dump(), R"({"text":"done"})");
  ::vnt::testing::write_file(folder / "released", "");
  EXPECT_EQ(other.exit_code(), 0);
}

}  // namespace
}  // namespace vnt::cloud::testing
