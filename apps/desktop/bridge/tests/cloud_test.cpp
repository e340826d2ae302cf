// The cloud account's commands through the real bridge program: its cloud flags (the test
// endpoint reached only with the fake cloud's CA, TLS never relaxed), a started and cancelled
// sign-in, a whole account's day (sign-in through the browser, rename, overview, the status
// with the audit events of two operations, sign-out) with the session in a keyring of the
// test's own, the fixed web pages of a build without web hosts, and the policy listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge_session.h"
#include "fakes/cloud_server.h"
#include "provider_bridge.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/private_keyring.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

using fakes::cloud_json;

// Used both as the verificationUri of the scripted answers and as the text the opener's log is
// compared with, so one constant keeps the two sides equal. The part after the # carries the user
// code of the same answers, WXYZ-2345.
constexpr std::string_view kLink = "https://app.cloud.test/device/authorize#code=WXYZ-2345";

// The bridge's cloud flags for `server`: its API listener's port, and its CA when asked.
BridgeOptions cloud_options(fakes::CloudServer& server, bool with_ca) {
  BridgeOptions options;
  // Flag and port go in as two separate arguments: a listener on port 40123 gives
  // "--cloud-connect-to" and "40123". The port is known once the server object exists, so the
  // server has to be built before these options.
  options.extra_arguments = {"--cloud-connect-to", std::to_string(server.api().port())};
  // Leaving the CA out is a case of its own: the endpoint is still the fake cloud, but its
  // certificate has nothing to vouch for it.
  if (with_ca) {
    options.extra_arguments.push_back("--cloud-ca");
    options.extra_arguments.push_back(server.api().ca_file().string());
  }
  return options;
}

std::string what_happened(const IpcAnswer& answer) {
  // A missing or non-text member falls back to the whole body, so a failed comparison prints what
  // the program really answered instead of following a null pointer.
  const json::Value* text = answer.value.find("whatHappened");
  return text && text->is_string() ? text->as_string() : answer.body;
}

TEST(CloudBridge, ASignInStartsAgainstTheTestEndpointAndIsCancelled) {
  fakes::CloudServer server;
  // Scripted before the command is called, because the program asks for the device code while it
  // handles cloud_sign_in_start.
  server.serve_once("POST", "/v1/device/code",
                    cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                        std::string(kLink) + R"(","expiresIn":600,"interval":5})"));
  BridgeSession bridge(cloud_options(server, true));
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  IpcAnswer started =
      bridge.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_TRUE(started.ok) << started.body;
  // dump() gives JSON text, so the expected value keeps its quotes. The member is dereferenced
  // unchecked, which relies on the ok assertion above.
  EXPECT_EQ(started.value.find("userCode")->dump(), R"("WXYZ-2345")");
  const auto sent = server.requests("POST", "/v1/device/code");
  ASSERT_EQ(sent.size(), 1u);
  // The connection went to the local listener, yet the request still names the cloud's own host:
  // the flag changes where the program connects, not whom it addresses.
  EXPECT_EQ(sent[0].header("Host"), "api.cloud.test");

  // The reply tells whether the named attempt was the one waiting. attempt-2 was not started, so
  // it answers false and leaves attempt-1 in place; attempt-1 then answers true once, and false
  // when cancelled again.
  IpcAnswer other = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-2"})");
  EXPECT_EQ(other.reply, "false");
  IpcAnswer cancelled = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-1"})");
  EXPECT_EQ(cancelled.reply, "true");
  IpcAnswer again = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-1"})");
  EXPECT_EQ(again.reply, "false");
  // With the attempt cancelled there is no approval page left to open, so the command fails
  // instead of opening the old link.
  IpcAnswer nothing = bridge.call("cloud_sign_in_open_browser");
  ASSERT_FALSE(nothing.ok);
  EXPECT_EQ(what_happened(nothing), "there is no sign-in waiting to be approved");
}

// The fake cloud, the keyring and the recording opener exist before the program that is
// pointed at them starts.
struct AccountPeers {
  fakes::CloudServer server_;
  ::vnt::testing::PrivateKeyring keyring_;
  ::vnt::testing::TempDir bin_;
};

// AccountPeers is the first base, so the server, the keyring and the directory are built before
// bridge_, whose initializer reads all three. Destruction runs the other way round: the session
// goes first and its peers after it. Moving them into this class below bridge_ would hand
// options() objects that are not built yet.
class CloudAccountBridgeTest : protected AccountPeers, public ::testing::Test {
 protected:
  CloudAccountBridgeTest() : bridge_(options()) {}

  // Runs while bridge_ is still being initialized, so it may use the members of AccountPeers but
  // must not touch bridge_.
  BridgeOptions options() {
    write_recorder(bin_.path() / "xdg-open");
    BridgeOptions options = cloud_options(server_, true);
    // The test's directory comes first, so a lookup of xdg-open finds the recorder before a system
    // opener; the system directories stay for the other programs the bridge runs.
    options.environment["PATH"] = bin_.path().string() + ":/usr/bin:/bin";
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = keyring_.address();
    // The name the program gives this device.
    options.environment["COMPUTERNAME"] = "Desk";
    return options;
  }
  // What the opener was last asked to open, one argument a line; empty before.
  std::string opened() const {
    // The log appears with the first opening. Answering empty text until then lets a caller poll
    // this method without a missing file counting as an error.
    const std::filesystem::path log = bin_.path() / "xdg-open.log";
    return std::filesystem::exists(log) ? ::vnt::testing::read_file(log) : std::string();
  }
  // Written beside the running program, as another window of it would.
  void write_rows(std::string_view sql) {
    // The assertions return from this function alone, which is why it is void: after a failure the
    // test is marked failed, but the caller goes on with its next line.
    auto opened = store::open_app_db(bridge_.database());
    ASSERT_OK(opened);
    // The guard is held until the function returns, so the whole batch runs under the store's
    // lock. It is declared after the store and therefore released before the store is closed.
    auto guard = store::lock_app_db(*opened);
    ASSERT_OK(guard);
    auto done = (*guard)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().message;
  }
  std::string catalogue(const ::vnt::testing::GitRepo& repo) {
    // Opens a store of its own for this one call, beside the one the running program has.
    auto store = store::open_app_db(bridge_.database());
    EXPECT_OK(store);
    auto found = discovery::open::open_repository_folder("/usr/bin/git", repo.root());
    EXPECT_OK(found);
    // A function with a return value cannot use the ASSERT macros, so failures are recorded with
    // EXPECT and an empty id is returned. Callers have to check for it before they build arguments
    // with the id.
    if (!store || !found) return {};
    auto inserted = discovery::catalogue::insert_repository(*store, *found);
    EXPECT_OK(inserted);
    return found->repository.id;
  }

  BridgeSession bridge_;
};

// One long session in which each step leans on the state the previous one left: the rename needs
// the sign-in, the audit events need the cached policy, and the sign-out ends the session that all
// of them used. The steps cannot be reordered or run alone.
TEST_F(CloudAccountBridgeTest, ASignInRenameOverviewAuditedStatusAndSignOut) {
  ASSERT_TRUE(keyring_.ready()) << "the private keyring did not come up";
  ASSERT_TRUE(bridge_.started()) << bridge_.failure();

  // Signed in through the browser: the approval page opened, a pending poll, an approved one.
  server_.serve_once("POST", "/v1/device/code",
                     cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                         std::string(kLink) + R"(","expiresIn":600,"interval":5})"));
  IpcAnswer started =
      bridge_.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_TRUE(started.ok) << started.body;
  IpcAnswer browser = bridge_.call("cloud_sign_in_open_browser");
  ASSERT_TRUE(browser.ok) << browser.body;
  // The opener is a process of its own and may write its log after the command has answered, hence
  // the polling. The link followed by one line end means it was given exactly one argument.
  EXPECT_TRUE(::vnt::testing::eventually([&] { return opened() == std::string(kLink) + "\n"; }))
      << opened();
  // The answers are handed out in order, one for each poll: the first call below gets "pending",
  // the second "approved".
  server_.serve_sequence(
      "POST", "/v1/device/token",
      {cloud_json(200, R"({"status":"pending"})"),
       cloud_json(200, R"({"status":"approved","user":{"id":"u1","email":"u1@example.com","displayName":"Una"},)"
                       R"("sessionToken":"st-1","refreshToken":"rt-1","expiresAt":"2099-01-01T00:00:00Z",)"
                       R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})")});
  // Both polls send this same text. Its attemptId is the one the sign-in was started with and its
  // deviceCode the one the cloud answered, dc-1.
  const std::string poll = R"({"attemptId":"attempt-1","deviceCode":"dc-1","deviceName":"Desk"})";
  IpcAnswer pending = bridge_.call("cloud_sign_in_poll", poll);
  EXPECT_EQ(pending.reply, R"({"status":"pending"})") << pending.body;
  IpcAnswer approved = bridge_.call("cloud_sign_in_poll", poll);
  ASSERT_TRUE(approved.ok) << approved.body;
  // The cloud's approval contains the session token st-1, so a reply that merely passed the
  // cloud's body on to the page would be caught here.
  EXPECT_EQ(approved.reply.find("st-1"), std::string::npos) << "a token in the answer";
  // The whole reply is compared, so an additional member would fail the test too. The members
  // stand in alphabetical order, unlike in the cloud's answer.
  EXPECT_EQ(bridge_.call("cloud_account").reply,
            R"({"displayName":"Una","email":"u1@example.com","id":"u1","state":"signed-in"})");

  server_.serve_once("PUT", "/v1/account/profile",
                     cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com","displayName":"Una Lima"}})"));
  // The argument has a blank at each end of the name; the expected account shows the name as the
  // cloud's scripted answer has it, without them.
  EXPECT_EQ(bridge_.call("cloud_account_profile_update", R"({"displayName":" Una Lima "})").reply,
            R"({"displayName":"Una Lima","email":"u1@example.com","id":"u1","state":"signed-in"})");

  // The overview draws on two requests, devices and organizations, so both answers are in place
  // before the single call.
  server_.serve_once("GET", "/v1/devices", cloud_json(200, R"({"devices":[{"id":"d1","name":"Desk"}]})"));
  server_.serve_once("GET", "/v1/organizations",
                     cloud_json(200, R"({"organizations":[{"id":"org-1","name":"Org One","role":"member"}]})"));
  IpcAnswer overview = bridge_.call("cloud_account_overview");
  ASSERT_TRUE(overview.ok) << overview.body;
  EXPECT_EQ(overview.value.find("session")->find("deviceName")->dump(), R"("Desk")") << overview.body;

  // Two operations under the organization's cached policy (the program does not fetch one):
  // each queues an audit event, and the status sends them before it answers.
  write_rows(R"(INSERT OR REPLACE INTO settings VALUES ('cloud-policy', 'doc', '{"orgId":"org-1"}', 'cloud');
                INSERT OR REPLACE INTO settings VALUES ('cloud-policy', 'expiresAt', '2999-01-01T00:00:00Z', 'cloud');)");
  ::vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  const std::string id = catalogue(repo);
  // catalogue() reports a failure as an empty id; going on with one would send requests for a
  // repository that does not exist.
  ASSERT_FALSE(id.empty());
  // Each round has its own request id and branch: for "one" the request is "req-one", the intent
  // "create one" and the new branch "one". Two separate operations are what the count of two sent
  // events below depends on.
  for (const char* name : {"one", "two"}) {
    IpcAnswer ran = bridge_.call(
        "operation_execute_direct",
        R"({"request":{"requestId":"req-)" + std::string(name) + R"(","repositoryId":")" + id +
            R"(","type":"branch-create","intent":"create )" + name + R"(","parameters":{"name":")" +
            name + R"("}}})");
    ASSERT_TRUE(ran.ok) << ran.body;
    // The ok flag says that the command was answered; the status inside says that the operation
    // itself went through, so both are checked.
    EXPECT_EQ(ran.value.find("status")->dump(), R"("succeeded")") << ran.body;
  }
  // Both answers are scripted just before cloud_status, which sends the audit batch and asks for
  // the session within one call.
  server_.serve_once("POST", "/v1/audit/batch", cloud_json(200, "{}"));
  server_.serve_once("GET", "/v1/session",
                     cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com"},"deviceId":"d1"})"));
  IpcAnswer status = bridge_.call("cloud_status");
  ASSERT_TRUE(status.ok) << status.body;
  EXPECT_EQ(status.value.find("state")->dump(), R"("online")") << status.body;
  // The two branch creations account for "sent":2. Zero pending, failed and corrupt events mean
  // the queue was emptied by this call.
  EXPECT_EQ(status.value.find("auditFlushed")->dump(), R"({"corrupt":0,"failed":0,"pending":0,"sent":2})")
      << status.body;
  // Both events travelled in a single request, and it names org-1, the organization of the policy
  // rows written above.
  const auto batches = server_.requests("POST", "/v1/audit/batch");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_NE(batches[0].body.find("org-1"), std::string::npos) << batches[0].body;

  server_.serve_once("POST", "/v1/session/logout", cloud_json(200, "{}"));
  IpcAnswer out = bridge_.call("cloud_sign_out");
  ASSERT_TRUE(out.ok) << out.body;
  // True because the logout request was answered with 200. The null account on the next check
  // shows that the local session is gone as well.
  EXPECT_EQ(out.value.find("remoteSessionRevoked")->dump(), "true") << out.body;
  EXPECT_EQ(bridge_.call("cloud_account").reply, "null");
}

TEST(CloudBridge, WithoutTheCaEveryCloudRequestFailsOnTheCertificateAndNothingIsStored) {
  // Nothing is scripted for this server, and its failing on unscripted requests is switched off,
  // which leaves the verdict to the explicit check on requests() below.
  fakes::CloudServer server({.unscripted_fails_test = false});
  BridgeSession bridge(cloud_options(server, false));
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  IpcAnswer refused =
      bridge.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_FALSE(refused.ok) << refused.body;
  EXPECT_EQ(refused.value.find("code")->dump(), R"("VNT-CLOUD-0503")") << refused.body;
  // The certificate is judged during the TLS handshake, before an HTTP request is written, so the
  // server has none to show.
  EXPECT_TRUE(server.requests().empty());
  // The attempt was dropped with its failure: nothing is waiting.
  IpcAnswer nothing = bridge.call("cloud_sign_in_open_browser");
  EXPECT_EQ(what_happened(nothing), "there is no sign-in waiting to be approved");
}

TEST(CloudBridge, AFlagWithoutAPortIsRefusedAtStart) {
  BridgeOptions options;
  // Names a CA but gives no --cloud-connect-to. The program is expected not to come up at all,
  // rather than to start and ignore the flag.
  options.extra_arguments = {"--cloud-ca", "/nonexistent.pem"};
  BridgeSession bridge(options);
  EXPECT_FALSE(bridge.started());
}

TEST(CloudBridge, TheWebPagesOfABuildWithoutWebHostsOpenNothing) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  // These are names of fixed pages, not addresses; the program itself maps a name to a page.
  for (const char* target : {"website", "onboarding", "releases", "security", "accountDevices"}) {
    IpcAnswer answer =
        bridge.call("external_link_open", std::string(R"({"target":")") + target + "\"}");
    EXPECT_FALSE(answer.ok) << target;
    // The refusal is a bare JSON string, quotes included, and not an object with a "whatHappened"
    // member, so the reply is compared directly.
    EXPECT_EQ(answer.reply, R"("the web cloud endpoint was not included in this build")") << target;
  }
  // An address in place of a page name is turned down while the arguments are read, which gives a
  // different kind of answer from the pages above.
  IpcAnswer address = bridge.call("external_link_open", R"({"target":"https://x"})");
  ASSERT_FALSE(address.ok);
  ASSERT_FALSE(refused_argument_text(address).empty()) << address.body;
  // The comparison ends at the colon, so the wording of the reason behind it is left open.
  EXPECT_TRUE(refused_argument_text(address).starts_with(
      "invalid args `target` for command `external_link_open`: "))
      << address.body;

  IpcAnswer listed = bridge.call("policy_list");
  EXPECT_TRUE(listed.ok) << listed.body;
  // The argument may be absent, null or set. All three forms are accepted, and since no override
  // was recorded in this session each gives an empty list.
  for (const char* arguments : {"{}", R"({"operationId":null})", R"({"operationId":"op-1"})"}) {
    IpcAnswer overrides = bridge.call("policy_overrides", arguments);
    EXPECT_TRUE(overrides.ok) << overrides.body;
    EXPECT_EQ(overrides.reply, "[]") << arguments;
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
