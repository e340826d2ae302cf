// The provider connection commands through the real bridge program: refused arguments that
// reach nothing, the cloud-held flows refused while signed out, and, with a private Secret
// Service for the program's secrets, a token connection against the provider fake (its test,
// two pages of discovery, its disconnect) and a browser authorization through the fake cloud.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "answer_members.h"
#include "provider_bridge.h"
#include "vantorel/testing/private_keyring.h"
#include "vantorel/testing/testing.h"

// Provider commands are sent to a running bridge, and the tests then check both the answer and its
// side effects: requests seen by the two fakes, the text of the database and the log of opened
// pages. A common fixture owns the fakes and the PATH folder. One derived fixture starts the
// bridge without a secret service, for refusals and signed-out behaviour; the other starts it on a
// private keyring, for connections that store a credential. Replies must be queued on a fake
// before the call that uses them.
extern char** environ;

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using fakes::cloud_json;

// Holds what the bridge's options refer to but not the bridge itself. Base members are built
// before those of a derived fixture and destroyed after them, so the ports are known when a bridge
// starts and the fakes outlive it.
class ProviderBridgeTest : public ::testing::Test {
 protected:
  ProviderBridgeTest() { write_recorder(bin_ / "xdg-open"); }

  // Returns the whole database as SQL text, read by the sqlite3 command in a process of its own.
  // Two equal dumps mean that no row or table changed, and a search of the text covers every table
  // at once. A failed run is recorded, but whatever was printed is still returned.
  static std::string dump_database(const BridgeSession& bridge) {
    auto dumped = vnt::testing::run_process({"sqlite3", bridge.database().string(), ".dump"});
    EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
    return dumped.out;
  }

  fakes::CloudServer cloud_;
  fakes::ProviderServer provider_{"127.0.0.1", public_certificates()};
  vnt::testing::TempDir bin_;
};

// The empty bus makes fake_services name a socket that does not exist, so this bridge finds no
// secret service. It can be a plain member because its options need only the base fixture's
// members.
class SignedOutBridgeTest : public ProviderBridgeTest {
 protected:
  BridgeSession bridge_{fake_services(cloud_, provider_.port(), bin_.path(), "")};
};

TEST_F(SignedOutBridgeTest, ARefusedArgumentReachesNothing) {
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  // This call comes before the first dump, so anything it writes is in both dumps and cannot be
  // mistaken for the effect of a refused call.
  ASSERT_EQ(bridge_.call("provider_accounts_list").reply, "[]");
  const std::string before = dump_database(bridge_);
  struct Case {
    std::string command;
    std::string arguments;
    std::string key;  // the argument the refusal names
  };
  // The key is the outermost argument at fault: a wrong kind inside request is reported as
  // request, but as kind where kind is itself an argument. With both kind and baseUrl wrong, kind
  // is named. The large limits are one past what 32 and 64 unsigned bits can hold: 4294967296 is 2
  // to the 32nd and 18446744073709551616 is 2 to the 64th.
  const std::vector<Case> cases = {
      {"provider_connect_token", "{}", "request"},
      {"provider_connect_token", R"({"request":["github","tok"]})", "request"},
      {"provider_connect_token", R"({"request":{"kind":"GitHub","token":"tok"}})", "request"},
      {"provider_connection_test", R"({"connectionId":null})", "connectionId"},
      {"provider_repositories_discover", R"({"connectionId":"pa-1","limit":-1})", "limit"},
      {"provider_repositories_discover", R"({"connectionId":"pa-1","limit":2.5})", "limit"},
      {"provider_repositories_discover", R"({"connectionId":"pa-1","limit":4294967296})", "limit"},
      {"provider_repositories_discover", R"({"connectionId":"pa-1","cursor":3})", "cursor"},
      {"provider_repositories_discover", R"({"limit":5})", "connectionId"},
      {"provider_disconnect", R"({"accountId":1})", "accountId"},
      {"provider_auth_state", "{}", "accountId"},
      {"provider_connect_start", R"({"kind":"GitHub","baseUrl":1})", "kind"},
      {"provider_connect_start", R"({"kind":"github","baseUrl":1})", "baseUrl"},
      {"provider_connect_start", R"({"kind":"github","replacingAccountId":[]})", "replacingAccountId"},
      {"provider_connect_poll", R"({"stateId":false})", "stateId"},
      {"provider_browser_connect_start", R"({"kind":"gitea"})", "kind"},
      {"provider_browser_connect_open", "{}", "stateId"},
      {"provider_browser_connect_poll", R"({"stateId":{}})", "stateId"},
      {"provider_repository_links", "{}", "repoId"},
      {"provider_repository_link", R"({"request":{"repositoryId":"r"}})", "request"},
      {"provider_repository_link", R"({"request":["r","origin","c","1","o","n"]})", "request"},
      {"provider_repository_link", R"({"request":{"repositoryId":"r","remoteName":null}})", "request"},
      {"provider_repository_unlink", R"({"repoId":"r"})", "remoteName"},
      {"provider_prs", R"({"repoId":5})", "repoId"},
      {"provider_pr_comments", R"({"repoId":"r","number":-3})", "number"},
      {"provider_pr_comments", R"({"repoId":"r","number":1.5})", "number"},
      {"provider_pr_comments", R"({"repoId":"r","number":18446744073709551616})", "number"},
      {"provider_pr_comments", R"({"number":1})", "repoId"},
      {"provider_resource_open", R"({"repoId":"r"})", "url"},
      {"provider_resource_open", R"({"repoId":"r","url":["https://github.com/"]})", "url"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call(c.command, c.arguments);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.arguments;
    ASSERT_FALSE(refused_argument_text(answer).empty()) << answer.body;
    // Only the beginning is compared, for example "invalid args `limit` for command
    // `provider_repositories_discover`: ". The explanation after the colon may vary.
    EXPECT_TRUE(refused_argument_text(answer).starts_with("invalid args `" + c.key + "` for command `" +
                                                     c.command + "`: "))
        << answer.body;
    // A refusal must not repeat the token it was given. The closing quote is part of the search
    // because the command name provider_connect_token contains "tok" as well.
    EXPECT_EQ(answer.body.find("tok\""), std::string::npos) << answer.body;
  }
  // Checked once after the loop, so these lines cover all the cases together.
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_TRUE(provider_.requests().empty());
  EXPECT_EQ(dump_database(bridge_), before);
  EXPECT_FALSE(fs::exists(bin_ / "xdg-open.log"));
}

TEST_F(SignedOutBridgeTest, TheCloudHeldFlowsAskForASignIn) {
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  // The signed-out check comes before the check of the id: "not an id!" is answered with the
  // sign-in code here, while a malformed id after a sign-in gets VNT-OPERATION-0002.
  for (auto [command, arguments] : std::vector<std::pair<std::string, std::string>>{
           {"provider_browser_connect_start", R"({"kind":"github"})"},
           {"provider_browser_connect_start", R"({"kind":"bitbucket"})"},
           {"provider_app_install_start", "{}"},
           {"provider_browser_connect_open", R"({"stateId":"not an id!"})"},
           {"provider_browser_connect_poll", R"({"stateId":"s1"})"}}) {
    IpcAnswer answer = bridge_.call(command, arguments);
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(text_or_empty(answer.value, "code"), "VNT-CLOUD-0401") << command << answer.body;
  }
  // Reading needs no sign-in: the list is simply empty, and an unknown account gets an explanation
  // of its own.
  EXPECT_EQ(bridge_.call("provider_connections_list").reply, "[]");
  IpcAnswer unknown = bridge_.call("provider_auth_state", R"({"accountId":"pa-x"})");
  EXPECT_EQ(text_or_empty(unknown.value, "whatHappened"),
            "the provider connection is not available for the signed-in product account");
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_FALSE(fs::exists(bin_ / "xdg-open.log"));
}

// The bridge is in an optional because it may start only once the keyring is ready and its address
// known. It is declared after the keyring, so it is destroyed first and does not lose its secret
// store while running.
class KeyringBridgeTest : public ProviderBridgeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring_.ready()) << "the private keyring did not come up";
    bridge_.emplace(fake_services(cloud_, provider_.port(), bin_.path(), keyring_.address()));
    ASSERT_TRUE(bridge_->started()) << bridge_->failure();
  }

  // The qualified name is needed because this method hides the function of the same name. Here
  // testing means vnt::bridge::testing, not the test library. A failed assertion returns from this
  // helper only.
  void sign_in() { ASSERT_EQ(testing::sign_in(*bridge_, cloud_), ""); }

  ::vnt::testing::PrivateKeyring keyring_;
  std::optional<BridgeSession> bridge_;
};

TEST_F(KeyringBridgeTest, ATokenConnectionIsTestedDiscoveredAndDisconnected) {
  // Kept in one place because it is used three times: in the request, in the expected header and
  // in the search of the database at the end.
  const std::string token = "ghp_Bridge_Secret_42";
  provider_.serve("GET", "/user", {200, R"({"login":"octo","id":9,"name":"Octo"})"});
  provider_.serve("GET", "/user/orgs", {200, "[]"});
  IpcAnswer connected = bridge_->call(
      "provider_connect_token", R"({"request":{"kind":"github","token":")" + token + R"("}})");
  ASSERT_TRUE(connected.ok) << connected.body;
  const std::string id = text_or_empty(connected.value, "id");
  EXPECT_EQ(text_or_empty(connected.value, "origin"), "https://github.com");
  EXPECT_EQ(text_or_empty(connected.value, "credentialLocation"), "local-keychain");
  // The connection goes to the fake's local port, yet the request still carries the public host
  // name, one of those the test certificate is issued for.
  EXPECT_EQ(provider_.requests()[0].header("Host"), "api.github.com");
  EXPECT_EQ(provider_.requests()[0].header("Authorization"), "Bearer " + token);

  IpcAnswer tested = bridge_->call("provider_connection_test", R"({"connectionId":")" + id + "\"}");
  ASSERT_TRUE(tested.ok) << tested.body;
  EXPECT_EQ(text_or_empty(tested.value, "status"), "connected");

  const std::string repo = R"({"id":1,"name":"app","full_name":"octo/app","owner":{"login":"octo"},)"
                           R"("html_url":"https://github.com/octo/app","private":false,)"
                           R"("permissions":{"pull":true,"push":false,"admin":false}})";
  // The first reply has a Link header with a next page and the second has none, which is what
  // makes the first answer carry a cursor and the last one not. Both pages hold the same
  // repository, since only the paging matters here.
  provider_.serve_sequence(
      "GET", "/user/repos",
      {{200, "[" + repo + "]", {{"Link", R"(<https://api.github.com/user/repos?page=2>; rel="next")"}}},
       {200, "[" + repo + "]"}});
  IpcAnswer first = bridge_->call("provider_repositories_discover", R"({"connectionId":")" + id + "\"}");
  ASSERT_TRUE(first.ok) << first.body;
  const std::string cursor = text_or_empty(first.value, "nextCursor");
  ASSERT_FALSE(cursor.empty()) << first.body;
  // The cursor is handed back exactly as received. A null limit is accepted and counts as not
  // given, unlike the negative or fractional ones refused earlier.
  IpcAnswer second = bridge_->call("provider_repositories_discover",
                                   R"({"connectionId":")" + id + R"(","cursor":")" + cursor +
                                       R"(","limit":null})");
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_EQ(second.value.find("nextCursor"), nullptr) << "the last page has no cursor";
  const auto pages = provider_.requests();
  std::vector<std::string> targets;
  // The connection's own requests to /user and /user/orgs are in the record too, so they are
  // filtered out. Two targets then mean one request per page.
  for (const auto& r : pages)
    if (r.target.starts_with("/user/repos")) targets.push_back(r.target);
  ASSERT_EQ(targets.size(), 2u);
  // The first call gave no limit, so 50 is the default page size.
  EXPECT_NE(targets[0].find("per_page=50"), std::string::npos) << targets[0];

  EXPECT_EQ(bridge_->call("provider_disconnect", R"({"accountId":")" + id + "\"}").reply, "null");
  EXPECT_EQ(bridge_->call("provider_connections_list").reply, "[]");
  EXPECT_TRUE(cloud_.requests().empty()) << "a device-held connection never asks the cloud";
  // Read after the disconnect, so it also covers whatever that left behind in the database.
  EXPECT_EQ(dump_database(*bridge_).find(token), std::string::npos);
}

TEST_F(KeyringBridgeTest, ABrowserAuthorizationOpensThePageAndSavesTheConnection) {
  // Without a session the start command would be refused with VNT-CLOUD-0401, as the signed-out
  // test shows.
  sign_in();
  const std::string page = "https://github.com/login/oauth/authorize?client_id=c&state=s1";
  cloud_.serve_once("POST", "/v1/oauth/{provider}/start",
                    cloud_json(200, R"({"attempt":{"state":"s1","expiresAt":"2099-01-01T00:00:00Z",)"
                                    R"("authorizationUrl":")" + page + R"("}})"));
  IpcAnswer started = bridge_->call("provider_browser_connect_start", R"({"kind":"github"})");
  ASSERT_TRUE(started.ok) << started.body;
  // The cloud's state comes back as stateId and names the attempt in the calls below. The page
  // address is not part of the answer; the bridge keeps it for the open command.
  EXPECT_EQ(started.reply, R"({"expiresAt":"2099-01-01T00:00:00Z","kind":"github","stateId":"s1"})");

  // A well-formed id of no known attempt and a malformed id are told apart: the first is no longer
  // pending, the second a refused operation. Neither may open a page, so the log is checked before
  // the valid id is tried.
  IpcAnswer other = bridge_->call("provider_browser_connect_open", R"({"stateId":"s2"})");
  EXPECT_EQ(text_or_empty(other.value, "whatHappened"), "this provider authorization attempt is no longer pending");
  IpcAnswer malformed = bridge_->call("provider_browser_connect_open", R"({"stateId":"bad id"})");
  EXPECT_EQ(text_or_empty(malformed.value, "code"), "VNT-OPERATION-0002") << malformed.body;
  EXPECT_FALSE(fs::exists(bin_ / "xdg-open.log"));
  EXPECT_EQ(bridge_->call("provider_browser_connect_open", R"({"stateId":"s1"})").reply, "null");
  vnt::testing::eventually([&] { return fs::exists(bin_ / "xdg-open.log"); });
  EXPECT_EQ(vnt::testing::read_file(bin_ / "xdg-open.log"), page + "\n");

  const std::string route = "/v1/oauth/attempts/{attemptId}";
  // One reply is queued per poll, so the first poll sees pending and the next one completed.
  cloud_.serve_once("GET", route, cloud_json(200, R"({"attempt":{"status":"pending"}})"));
  EXPECT_EQ(bridge_->call("provider_browser_connect_poll", R"({"stateId":"s1"})").reply,
            R"({"status":"pending"})");
  cloud_.serve_once(
      "GET", route,
      cloud_json(200, R"({"attempt":{"status":"completed","connection":{"provider":"github",)"
                      R"("id":"gw-1","origin":"https://github.com","account":{"id":"77","login":"octo"},)"
                      R"("authMethod":"oauth","capabilities":{"repositoryDiscovery":true,"pullRequests":true,)"
                      R"("mergeRequests":false,"reviews":true,"comments":true,"checks":true,"pipelines":false,)"
                      R"("write":false},"scopes":["repo"],"status":"connected",)"
                      R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"}}})"));
  IpcAnswer done = bridge_->call("provider_browser_connect_poll", R"({"stateId":"s1"})");
  ASSERT_TRUE(done.ok) << done.body;
  // The credential of a browser authorization is reported at the gateway, where the token
  // connection said local-keychain.
  EXPECT_EQ(text_or_empty(*done.value.find("connection"), "credentialLocation"), "gateway");
  IpcAnswer listed = bridge_->call("provider_connections_list");
  ASSERT_TRUE(listed.ok && listed.value.is_array()) << listed.body;
  ASSERT_EQ(listed.value.as_array().size(), 1u);
  EXPECT_EQ(text_or_empty(listed.value.as_array()[0], "id"), "gw-1");
  // The login comes from the account in the completed attempt. lastTestedAt is null because no
  // connection test was run.
  IpcAnswer state = bridge_->call("provider_auth_state", R"({"accountId":"gw-1"})");
  EXPECT_EQ(state.reply, R"({"lastTestedAt":null,"login":"octo","state":"connected"})");
}

}  // namespace
}  // namespace vnt::bridge::testing
