// Commit explanations through the real program: signed in to the fake cloud on 127.0.0.1
// with the session kept in a keyring of the test's own, the consent given through its
// command, the hosted assistant's request as the fake received it, the report saved in the
// repository's common Git folder and answered again from there, from any worktree.

#include <filesystem>
#include <string>
#include <vector>

#include "catalogued_bridge.h"
#include "fakes/cloud_server.h"
#include "vantorel/json/json.h"
#include "vantorel/testing/private_keyring.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

using ::vnt::testing::GitRepo;
using ::vnt::testing::read_file;
using ::vnt::testing::TempDir;

constexpr const char* kExplain = "/v1/ai/explain-commit";
// The part after the # repeats the userCode that sign_in() serves beside this address, so a change
// to one needs the same change in the other.
constexpr std::string_view kApproval = "https://app.cloud.test/device/authorize#code=WXYZ-2345";

// Answers both the device token poll and the session refresh, so a refreshed session carries tok-1
// again. The expiry dates in 2099 keep the clock from ending a session while a test runs.
std::string grant(std::string_view status) {
  return std::string(R"({"status":")") + std::string(status) +
         R"(","user":{"id":"acct-1","email":"a@example.test","displayName":"A"},)"
         R"("sessionToken":"tok-1","refreshToken":"rt-1","expiresAt":"2099-01-01T00:00:00Z",)"
         R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})";
}

// The explanation travels as a JSON string inside the JSON answer: the raw literal keeps each \"
// as an escape, so the inner object has to be parsed a second time before summary can be read. The
// model name is the only part that varies, which lets a test tell which queued answer it received.
std::string service_answer(std::string_view model) {
  return std::string(R"({"model":")") + std::string(model) +
         R"(","text":"{\"summary\":[\"Adds b.\"],\"observed\":[\"b.txt is new\"]}",)"
         R"("usage":{"inputTokens":10,"outputTokens":20}})";
}

// The fake cloud and the keyring exist before the program that is pointed at them starts.
struct CloudAndKeyring {
  fakes::CloudServer server_;
  ::vnt::testing::PrivateKeyring keyring_;
};

BridgeOptions explain_options(CloudAndKeyring& peers) {
  BridgeOptions options;
  // The port and the CA file are read here, so the fake has to be constructed before this runs.
  options.extra_arguments = {"--cloud-connect-to", std::to_string(peers.server_.api().port()),
                             "--cloud-ca", peers.server_.api().ca_file().string()};
  options.environment["DBUS_SESSION_BUS_ADDRESS"] = peers.keyring_.address();
  return options;
}

// The order of the bases matters. CloudAndKeyring is constructed first, so explain_options(*this)
// reads live peers while the second base is being initialised, and it is destroyed last, so the
// peers outlast the bridge. With the bases swapped, the options would be built from objects that
// do not exist yet.
class ExplainBridgeTest : protected CloudAndKeyring, public CataloguedBridgeTest {
 protected:
  ExplainBridgeTest() : CataloguedBridgeTest(explain_options(*this)) {}
  void SetUp() override {
    ASSERT_TRUE(keyring_.ready()) << "the private keyring did not come up";
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("first", "a.txt", "one\n");
    // This commit is the tip, so "main" and oid_ name the same commit in the tests, and HEAD~1 is
    // the first commit, which is never explained.
    oid_ = repo_.commit("second", "b.txt", "two\n");
    linked_ = worktrees_.path() / "linked";
    repo_.git({"worktree", "add", "-q", "-b", "side", linked_.string()});
    main_id_ = catalogue(repo_);
    // The linked worktree is catalogued separately, which gives two ids over one common Git
    // folder. The tests use the second id to show that reports are shared.
    linked_id_ = catalogue(GitRepo::adopt(linked_));
  }

  // Both answers are queued before the calls that use them. The poll repeats the attemptId of the
  // start call and the dc-1 device code from the first answer.
  void sign_in() {
    server_.serve_once("POST", "/v1/device/code",
                       fakes::cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                                  std::string(kApproval) + R"(","expiresIn":600,"interval":5})"));
    server_.serve_once("POST", "/v1/device/token", fakes::cloud_json(200, grant("approved")));
    IpcAnswer started = bridge_.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
    ASSERT_TRUE(started.ok) << started.body;
    IpcAnswer polled = bridge_.call(
        "cloud_sign_in_poll", R"({"attemptId":"attempt-1","deviceCode":"dc-1","deviceName":"Desk"})");
    ASSERT_TRUE(polled.ok) << polled.body;
    // The account command replies null when nobody is signed in, so any other reply shows that the
    // session was kept.
    IpcAnswer account = bridge_.call("cloud_account");
    ASSERT_NE(account.reply, "null") << account.body;
  }
  void consent() {
    IpcAnswer given = bridge_.call(
        "ai_feature_consent_set",
        R"({"feature":"explain-commit","provider":"vantorel-hosted","dataClass":"class1-repo-metadata",)"
        R"("enabled":true,"requiresPreview":true})");
    ASSERT_TRUE(given.ok) << given.body;
  }
  // The provider is spliced in as raw JSON: the default becomes a JSON null, and a named provider
  // has to bring its own quotes, as in "vantorel-hosted" with the quotes included.
  IpcAnswer explain(const std::string& id, const std::string& oid, bool force,
                    std::string_view provider = "null") {
    return bridge_.call("ai_explain_commit",
                        with_repo(id, R"(,"oid":")" + oid + R"(","forceRegenerate":)" +
                                          (force ? "true" : "false") + R"(,"provider":)" +
                                          std::string(provider)));
  }
  IpcAnswer load(const std::string& id, const std::string& oid) {
    return bridge_.call("ai_load_saved_commit_report", with_repo(id, R"(,"oid":")" + oid + "\""));
  }
  // Built from the main worktree and the full commit id, whichever worktree or short id a request
  // used.
  std::filesystem::path report_file() const {
    return repo_.root() / ".git" / "vantorel" / "ai-reports" / (oid_ + ".json");
  }

  GitRepo repo_;
  TempDir worktrees_;
  std::filesystem::path linked_;
  std::string oid_;
  std::string main_id_;
  std::string linked_id_;
};

TEST_F(ExplainBridgeTest, AnExplanationIsSavedForEveryWorktreeAndAnsweredAgainWithoutARequest) {
  sign_in();
  consent();
  server_.serve_sequence("POST", kExplain,
                         {fakes::cloud_json(200, service_answer("m1")),
                          fakes::cloud_json(200, service_answer("m2"))});
  // Asks by branch name, while the report file checked below is named by the full id, so the name
  // has to be resolved before saving.
  IpcAnswer first = explain(main_id_, "main", false);
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(text_member(first.value, "model"), "m1");
  EXPECT_EQ(text_member(first.value, "provider"), "vantorel-hosted");
  EXPECT_EQ(member(member(first.value, "result"), "summary").dump(), R"(["Adds b."])");
  auto sent = server_.requests("POST", kExplain);
  ASSERT_EQ(sent.size(), 1u);
  auto body = json::parse(sent[0].body);
  ASSERT_TRUE(body);
  // Parsing and dumping again gives the same text only if the body was already in the form dump()
  // writes.
  EXPECT_EQ(body->dump(), sent[0].body) << "members in byte order";
  EXPECT_EQ(member(*body, "maxTokens").dump(), "2400");
  EXPECT_EQ(member(*body, "messages").size(), 2u);
  EXPECT_TRUE(member(*body, "responseSchema").is_object());
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  // The counts 10 and 20 come from the usage object in service_answer().
  EXPECT_EQ(rows("SELECT feature, data_class, input_tokens, output_tokens FROM ai_usage_events"),
            std::vector<std::string>{"explain-commit|class-1|10|20"});
  // Compared as exact text: the file wraps the reply unchanged, so a later load can return the
  // same bytes.
  EXPECT_EQ(read_file(report_file()),
            R"({"version":1,"oid":")" + oid_ + R"(","explanation":)" + first.reply + "}");
  // The saved file embeds this reply, so the check covers the report on disk as well.
  EXPECT_EQ(first.reply.find("tok-1"), std::string::npos);

  // From the linked worktree, under a short id: the same report, no new request.
  IpcAnswer loaded = load(linked_id_, oid_.substr(0, 10));
  ASSERT_TRUE(loaded.ok) << loaded.body;
  EXPECT_EQ(loaded.reply, first.reply);
  IpcAnswer again = explain(linked_id_, oid_, false);
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(again.reply, first.reply);
  // The m2 answer is still queued, so a needless second request would show up both here and in the
  // model name.
  EXPECT_EQ(server_.requests("POST", kExplain).size(), 1u);

  // Regenerating asks once more and replaces the file.
  IpcAnswer regenerated = explain(linked_id_, oid_, true, R"("vantorel-hosted")");
  ASSERT_TRUE(regenerated.ok) << regenerated.body;
  EXPECT_EQ(text_member(regenerated.value, "model"), "m2");
  EXPECT_EQ(server_.requests("POST", kExplain).size(), 2u);
  EXPECT_EQ(load(main_id_, oid_).reply, regenerated.reply);
  // A commit without a report is a successful null, not an error.
  IpcAnswer nothing = load(main_id_, "HEAD~1");
  ASSERT_TRUE(nothing.ok) << nothing.body;
  EXPECT_EQ(nothing.reply, "null");
}

TEST_F(ExplainBridgeTest, ARejectedSessionSignsTheCloudOutAndLeavesTheSavedReport) {
  sign_in();
  consent();
  // The first call uses the 200. The two 401 answers let the forced call be refused, refresh its
  // session and be refused again.
  server_.serve_sequence("POST", kExplain,
                         {fakes::cloud_json(200, service_answer("m1")), fakes::cloud_json(401, ""),
                          fakes::cloud_json(401, "")});
  server_.serve("POST", "/v1/session/refresh", fakes::cloud_json(200, grant("approved")));
  ASSERT_TRUE(explain(main_id_, oid_, false).ok);
  // Forced, because the saved m1 report would otherwise answer without reaching the cloud.
  IpcAnswer refused = explain(main_id_, oid_, true);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(text_member(refused.value, "code"), "VNT-CLOUD-0401") << refused.body;
  EXPECT_EQ(bridge_.call("cloud_account").reply, "null");
  IpcAnswer kept = load(main_id_, oid_);
  ASSERT_TRUE(kept.ok) << kept.body;
  EXPECT_EQ(text_member(kept.value, "model"), "m1");
  // Only the successful call is counted; the refused one adds no usage row.
  EXPECT_EQ(rows("SELECT count(*) FROM ai_usage_events"), std::vector<std::string>{"1"});
  // Consent outlives the session, so losing the sign-in does not withdraw it.
  EXPECT_EQ(rows("SELECT feature, enabled FROM ai_feature_consents"),
            std::vector<std::string>{"explain-commit|1"});
}

TEST_F(ExplainBridgeTest, ArgumentsAreReadBeforeTheCoreAndTheCoresRefusalsAreEnvelopes) {
  struct Case {
    std::string command;
    std::string arguments;
    std::string answer;  // the invalid-arguments key, or the envelope's code
  };
  const std::vector<Case> cases = {
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"main")"), "key forceRegenerate"},
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":5,"forceRegenerate":false)"), "key oid"},
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"main","forceRegenerate":"no")"),
       "key forceRegenerate"},
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"main","forceRegenerate":false,"provider":"Hosted")"),
       "key provider"},
      {"ai_explain_commit", R"({"oid":"main","forceRegenerate":false})", "key repoId"},
      {"ai_load_saved_commit_report", with_repo(main_id_), "key oid"},
      {"ai_load_saved_commit_report", R"({"oid":"main"})", "key repoId"},
      // Signed out and without a setting: refused after the facts, before any request.
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"main","forceRegenerate":false)"), "VNT-AI-0004"},
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"main","forceRegenerate":false,"provider":"local")"),
       "VNT-OPERATION-0002"},
      {"ai_explain_commit", with_repo(main_id_, R"(,"oid":"--output=x","forceRegenerate":false)"),
       "VNT-OPERATION-0002"},
      {"ai_explain_commit", with_repo("repo-unknown", R"(,"oid":"main","forceRegenerate":false)"),
       "VNT-REPO-DISCOVERY-0001"},
      {"ai_load_saved_commit_report", with_repo("repo-unknown", R"(,"oid":"main")"), "VNT-REPO-DISCOVERY-0001"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call(c.command, c.arguments);
    ASSERT_FALSE(answer.ok) << c.arguments;
    // The prefix selects the kind of refusal: "key oid" expects text opening with "invalid args
    // `oid` for command", because substr(4) drops "key ". Any other value is compared with the
    // envelope's code.
    if (c.answer.starts_with("key ")) {
      ASSERT_FALSE(refused_argument_text(answer).empty()) << answer.body;
      EXPECT_TRUE(refused_argument_text(answer).starts_with("invalid args `" + c.answer.substr(4) +
                                                       "` for command `" + c.command + "`: "))
          << c.arguments << " -> " << answer.body;
    } else {
      EXPECT_EQ(text_member(answer.value, "code"), c.answer) << c.arguments << " -> " << answer.body;
    }
  }
  // With consent given but still no sign-in, the refusal changes from VNT-AI-0004 to the cloud's
  // 0401.
  consent();
  IpcAnswer signed_out = explain(main_id_, oid_, false);
  EXPECT_EQ(text_member(signed_out.value, "code"), "VNT-CLOUD-0401") << signed_out.body;
  EXPECT_TRUE(server_.requests().empty());
  // Git would create x if the "--output=x" revision from the table reached it as an option.
  EXPECT_FALSE(std::filesystem::exists(repo_.root() / "x"));
  // No refused call, load or explain, may leave even an empty report folder behind.
  EXPECT_FALSE(std::filesystem::exists(repo_.root() / ".git" / "vantorel"));
}

}  // namespace
}  // namespace vnt::bridge::testing
