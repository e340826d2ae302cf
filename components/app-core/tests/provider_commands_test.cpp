// The provider connection commands of a started core over a real app.db holding one
// connection of each credential location, with the fake cloud for the gateway and a fake
// provider reached under the public host names (its sockets sent to 127.0.0.1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_commands_fixture.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/log/log.h"

namespace vnt::core::testing {
namespace {

// ---- Who may use which connection -------------------------------------------------------

TEST_F(ProviderCommandsTest, AConnectionOutsideTheSignedInAccountIsNotAvailable) {
  start_core();
  // A connection of another account, an unknown id and an empty id get the very same answer, so a
  // caller cannot tell from it whether the id exists.
  const std::string refused =
      "VNT-OPERATION-0002: the provider connection is not available for the signed-in product "
      "account";
  const auto before = world();
  // The four commands that take a connection id are tried with each of the three ids. "gw-other"
  // is really stored, but for "acct-2".
  for (std::string id : {"gw-other", "pa-unknown", ""}) {
    EXPECT_EQ(outcome(core_->provider_commands().provider_auth_state(id)), refused) << id;
    EXPECT_EQ(outcome(core_->provider_commands().provider_connection_test(id)), refused) << id;
    EXPECT_EQ(outcome(core_->provider_commands().provider_repositories_discover(id, std::nullopt, 50)), refused) << id;
    EXPECT_EQ(outcome(core_->provider_commands().provider_disconnect(id)), refused) << id;
  }
  // Neither the rows, the secrets nor the cloud have been touched: the check comes before the work
  // in all four commands.
  EXPECT_EQ(world(), before);
  EXPECT_TRUE(cloud_.requests().empty());
  // The list leaves the foreign connection out as well, so it cannot be picked from there in the
  // first place.
  EXPECT_EQ(connection_ids(), (std::vector<std::string>{"gw-1", "lk-1", "lkg-1"}));
  auto accounts = core_->provider_commands().provider_accounts_list();
  ASSERT_TRUE(accounts) << outcome(accounts);
  // The accounts list follows the same rule: four connections are stored and three are shown.
  EXPECT_EQ(accounts->size(), 3u);
}

TEST_F(ProviderCommandsTest, SignedOutTheCloudHeldFlowsAreRefusedBeforeAnythingIsSent) {
  // Starts without a session. The connections are seeded all the same, so each refusal below is
  // due to the missing sign-in and not to missing rows.
  start_core(false);
  const auto before = world();
  const std::string sign_in = "VNT-CLOUD-0401";
  // Generic because the commands return different types. A success gives "ok", which then shows up
  // as a mismatch with the expected code.
  auto code = [](const auto& result) { return result ? std::string("ok") : result.error().code; };
  EXPECT_EQ(code(core_->provider_commands().provider_browser_connect_start(ProviderKind::Github)), sign_in);
  // Sign-in is checked before the provider kind: the same call gives VNT-OPERATION-0002 once an
  // account is signed in.
  EXPECT_EQ(code(core_->provider_commands().provider_browser_connect_start(ProviderKind::Bitbucket)), sign_in);
  EXPECT_EQ(code(core_->provider_commands().provider_app_install_start()), sign_in);
  // No attempt "s1" was ever started, yet the answer is still the sign-in error, so the session is
  // checked before the attempt is looked up.
  EXPECT_EQ(code(core_->provider_commands().provider_browser_connect_open("s1")), sign_in);
  EXPECT_EQ(code(core_->provider_commands().provider_browser_connect_poll("s1")), sign_in);
  // Registered with the cloud, so not removed here alone.
  EXPECT_EQ(code(core_->provider_commands().provider_disconnect("lkg-1")), sign_in);
  // Held only by the gateway: not visible to nobody.
  EXPECT_EQ(outcome(core_->provider_commands().provider_auth_state("gw-1")),
            "VNT-OPERATION-0002: the provider connection is not available for the signed-in "
            "product account");
  EXPECT_EQ(world(), before);
  EXPECT_TRUE(cloud_.requests().empty());
  // "lkg-1" stays visible because its token is on this device, although removing it needs the
  // cloud. "gw-1" is out of sight until its owner signs in.
  EXPECT_EQ(connection_ids(), (std::vector<std::string>{"lk-1", "lkg-1"}));

  // A connection only on this device goes without asking anyone.
  ASSERT_EQ(outcome(core_->provider_commands().provider_disconnect("lk-1")), "ok");
  // The token has to go together with the row; a token without its row could no longer be reached
  // through the commands.
  EXPECT_FALSE(holds_token("lk-1"));
  EXPECT_EQ(connection_ids(), (std::vector<std::string>{"lkg-1"}));
  EXPECT_TRUE(cloud_.requests().empty());
}

// ---- Disconnect -----------------------------------------------------------------------

TEST_F(ProviderCommandsTest, DisconnectBranchesOnWhereTheCredentialLives) {
  // One case for each way a disconnect can go, depending on where the credential is held and what
  // the gateway answers.
  struct Case {
    std::string name;
    std::string id;
    std::optional<ProviderReply> gateway;  // the DELETE's answer; none: nothing may be sent
    std::string outcome;
    // The connections listed afterwards, in the order of the list.
    std::vector<std::string> left;
  };
  // A 404 from the gateway counts as success, since the connection is gone there, which is what
  // was wanted. A 409 is a real refusal: the error names the route and the status, and the local
  // row stays so that the disconnect can be tried again. A registered connection is deleted in
  // both places.
  const std::vector<Case> cases = {
      {"device only", "lk-1", std::nullopt, "ok", {"gw-1", "lkg-1"}},
      {"gateway deleted", "gw-1", cloud_json(204, ""), "ok", {"lk-1", "lkg-1"}},
      {"gateway forgot it already", "gw-1",
       fakes::cloud_refusal(404, "VNT-CLOUD-0404", "gone"), "ok", {"lk-1", "lkg-1"}},
      {"gateway refused", "gw-1", cloud_json(409, "{}"),
       "VNT-CLOUD-0510: /v1/oauth/connections/gw-1: HTTP 409",
       {"gw-1", "lk-1", "lkg-1"}},
      {"registered and deleted", "lkg-1", cloud_json(204, ""), "ok", {"gw-1", "lk-1"}},
  };
  start_core();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The core is shared by the cases, so each one starts by clearing the fake cloud's routes and
    // requests and by storing again what the case before it removed. Without the first step the
    // request count below would add up; without the second, "gw-1" would be missing from its
    // second case on.
    cloud_.reset();
    seed_connections();
    // The device-only case serves no route, as nothing may be asked for.
    if (c.gateway) cloud_.serve("DELETE", "/v1/oauth/connections/{connectionId}", *c.gateway);
    EXPECT_EQ(outcome(core_->provider_commands().provider_disconnect(c.id)), c.outcome);
    EXPECT_EQ(connection_ids(), c.left);
    // One request if the gateway has a part in the case, none otherwise.
    EXPECT_EQ(cloud_.requests().size(), c.gateway ? 1u : 0u);
    // "gw-1" has no token on this device, so there is nothing to compare for it. For the others
    // the token may remain just when the disconnect failed.
    if (c.id != "gw-1") {
      EXPECT_EQ(holds_token(c.id), c.outcome != "ok");
    }
  }
}

// ---- Authorization state and connection test -------------------------------------------

TEST_F(ProviderCommandsTest, TheStateOfACloudHeldConnectionIsReadWithoutARequest) {
  start_core();
  auto state = core_->provider_commands().provider_auth_state("gw-1");
  ASSERT_TRUE(state) << outcome(state);
  // The seeded row has no test time. In this answer the missing value is written as null, unlike
  // the connection in a finished browser authorization, where absent keys are left out.
  EXPECT_EQ(state->dump(), R"({"lastTestedAt":null,"login":"gw","state":"connected"})");
  // The state comes from the stored row, so neither the gateway nor the provider is asked.
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_TRUE(provider_.requests().empty());
}

// The order under test has three steps: check that the answer names the tested connection, store
// that connection, then read the health. An answer with unusable health therefore still updates
// the row, while one without the right connection changes nothing.
TEST_F(ProviderCommandsTest, AGatewayTestStoresTheConnectionItNamesBeforeReadingTheHealth) {
  start_core();
  const std::string route = "/v1/oauth/connections/{connectionId}/test";
  struct Case {
    std::string name;
    std::string answer;
    std::string outcome;
    std::string stored_state;  // of gw-1 afterwards
  };
  // The cases share one core and run in this order, each starting from the state the last one
  // left. The first two store nothing, so the seeded "connected" remains. "no health" then stores
  // "revoked", "unknown state" stores "expired", and the last case stores "connected" again, all
  // three while the command itself reports an error.
  const std::vector<Case> cases = {
      {"another connection", R"({"connection":)" + gateway_connection("gw-9", "expired") +
                                 R"(,"health":{"status":"expired","checkedAt":"t"}})",
       "VNT-CLOUD-0510: provider test response belonged to a different connection", "connected"},
      {"no connection", R"({"health":{}})",
       "VNT-CLOUD-0510: provider test response carried no connection", "connected"},
      {"no health", R"({"connection":)" + gateway_connection("gw-1", "revoked") + "}",
       "VNT-CLOUD-0510: provider test response carried no health result", "revoked"},
      {"unknown state", R"({"connection":)" + gateway_connection("gw-1", "expired") +
                            R"(,"health":{"status":"sleepy","checkedAt":"t"}})",
       "VNT-CLOUD-0510: the provider gateway returned an unknown connection state sleepy",
       "expired"},
      {"blank checkedAt", R"({"connection":)" + gateway_connection("gw-1") +
                              R"(,"health":{"status":"connected","checkedAt":" "}})",
       "VNT-CLOUD-0510: the provider connection test carried no valid checkedAt", "connected"},
  };
  for (const Case& c : cases) {
    // Each case serves one answer for the one request it makes.
    cloud_.serve_once("POST", route, cloud_json(200, c.answer));
    EXPECT_EQ(outcome(core_->provider_commands().provider_connection_test("gw-1")), c.outcome) << c.name;
    // Read from the store, because a failed command returns no connection to look at.
    auto stored = core_->provider_service().connection_store().connection_for_account("gw-1", "acct-1");
    // Two checks in one: the read succeeded, and it found a row. Both are needed before the double
    // dereference below.
    ASSERT_TRUE(stored && *stored) << c.name;
    // Turned into its JSON text so that it can be compared with the words used in the cases.
    EXPECT_EQ(json::to_value((*stored)->state).as_string(), c.stored_state) << c.name;
  }
  EXPECT_EQ(connection_ids(), (std::vector<std::string>{"gw-1", "lk-1", "lkg-1"}))
      << "a connection the test did not name is never stored";

  // A complete answer at last. The gateway's "sso_required" becomes "sso-required" on this side,
  // and its errorCode is handed on as the message.
  cloud_.serve_once("POST", route,
                    cloud_json(200, R"({"connection":)" + gateway_connection("gw-1", "sso_required") +
                                        R"(,"health":{"status":"sso_required","checkedAt":)"
                                        R"("2026-02-01T00:00:00Z","errorCode":"SSO"}})"));
  auto tested = core_->provider_commands().provider_connection_test("gw-1");
  ASSERT_TRUE(tested) << outcome(tested);
  const std::string text = json::to_json(*tested);
  // A fragment is enough here: it holds the three health values in their order and the end of the
  // object.
  EXPECT_NE(text.find(R"("status":"sso-required","checkedAt":"2026-02-01T00:00:00Z","message":"SSO"})"),
            std::string::npos)
      << text;
  // The gateway's answer does not say where the credential is held; the core fills that in.
  EXPECT_EQ(tested->connection.credential_location, pa::CredentialLocation::Gateway);
}

// ---- Discovery ------------------------------------------------------------------------

TEST_F(ProviderCommandsTest, GatewayDiscoveryAnswersOnePage) {
  start_core();
  const std::string route = "/v1/oauth/connections/{connectionId}/repositories";
  // The gateway calls the field "owner"; the expected output below has the same value as
  // "namespace".
  const std::string repository =
      R"({"providerRepositoryId":"101","owner":"octo","name":"app","fullName":"octo/app",)"
      R"("webUrl":"https://github.com/octo/app","isPrivate":false,)"
      R"("permissions":{"read":true,"write":false,"admin":false}})";
  // The cursor promises a second page. The command must pass it on and not follow it.
  cloud_.serve_once("GET", route,
                    cloud_json(200, R"({"repositories":[)" + repository + R"(],"nextCursor":"2"})"));
  auto page = core_->provider_commands().provider_repositories_discover("gw-1", std::nullopt, 50);
  ASSERT_TRUE(page) << outcome(page);
  // Compared as a whole text, so a renamed, added or reordered key fails the test.
  EXPECT_EQ(json::to_json(*page),
            R"({"repositories":[{"providerRepositoryId":"101","namespace":"octo","name":"app",)"
            R"("fullName":"octo/app","webUrl":"https://github.com/octo/app","isPrivate":false,)"
            R"("permissions":{"read":true,"write":false,"admin":false}}],"nextCursor":"2"})");
  ASSERT_EQ(cloud_.requests().size(), 1u) << "one page only";

  // A missing list and a list of the wrong type are treated alike. An empty page would look like
  // an account without repositories, so both are errors.
  for (std::string body : {R"({"nextCursor":"2"})", R"({"repositories":{}})"}) {
    cloud_.serve_once("GET", route, cloud_json(200, body));
    EXPECT_EQ(outcome(core_->provider_commands().provider_repositories_discover("gw-1", std::string("2"), 50)),
              "VNT-CLOUD-0510: provider discovery carried no repository list")
        << body;
  }
  // An entry without any fields. The permissions are what the error names, although the other
  // fields are missing too.
  cloud_.serve_once("GET", route, cloud_json(200, R"({"repositories":[{}]})"));
  EXPECT_EQ(outcome(core_->provider_commands().provider_repositories_discover("gw-1", std::nullopt, 50)),
            "VNT-CLOUD-0510: provider repository carried no permissions");
  // The gateway's own bound refuses before sending.
  EXPECT_EQ(core_->provider_commands().provider_repositories_discover("gw-1", std::nullopt, 0).error().code,
            "VNT-OPERATION-0002");
  // One request for the good page, two for the bad lists and one for the bad entry make four; the
  // call with limit 0 added none.
  EXPECT_EQ(cloud_.requests().size(), 4u);
}

// ---- Browser authorization --------------------------------------------------------------

TEST_F(ProviderCommandsTest, ABrowserAuthorizationStoresTheConnectionItCompleted) {
  start_core();
  // Now signed in, so the provider kind is what decides. Kinds without browser authorization are
  // refused before the cloud is asked.
  EXPECT_EQ(outcome(core_->provider_commands().provider_browser_connect_start(ProviderKind::Bitbucket)),
            "VNT-OPERATION-0002: browser authorization is available only for the public GitHub "
            "and GitLab services");
  // The first 18 characters are exactly the code; the rest of the message is left open here.
  EXPECT_EQ(outcome(core_->provider_commands().provider_browser_connect_start(ProviderKind::AzureDevops)).substr(0, 18),
            "VNT-OPERATION-0002");
  EXPECT_TRUE(cloud_.requests().empty());

  // The answer to the start request. The attempt's "state" is the id under which the test polls
  // below.
  cloud_.serve_once("POST", "/v1/oauth/{provider}/start",
                    cloud_json(200, R"({"attempt":{"state":"s1","expiresAt":"2099-01-01T00:00:00Z",)"
                                    R"("authorizationUrl":"https://github.com/login/oauth/authorize?state=s1"}})"));
  auto started = core_->provider_commands().provider_browser_connect_start(ProviderKind::Github);
  ASSERT_TRUE(started) << outcome(started);
  // The caller gets the id as "stateId" and the expiry, but not the authorization address.
  EXPECT_EQ(started->dump(), R"({"expiresAt":"2099-01-01T00:00:00Z","kind":"github","stateId":"s1"})");
  // Opening answers with the id of the signed-in account, here for an id that names no started
  // attempt.
  auto open = core_->provider_commands().provider_browser_connect_open("anything");
  ASSERT_TRUE(open) << outcome(open);
  EXPECT_EQ(*open, "acct-1");

  const std::string route = "/v1/oauth/attempts/{attemptId}";
  // An answer without an attempt is an error of this one poll. It does not end the attempt: the
  // next two polls still work.
  cloud_.serve_once("GET", route, cloud_json(200, R"({"state":"s1"})"));
  EXPECT_EQ(outcome(core_->provider_commands().provider_browser_connect_poll("s1")),
            "VNT-CLOUD-0510: provider authorization status carried no attempt state");
  // While the attempt is pending, an error object inside it is handed on unchanged, whatever its
  // shape.
  cloud_.serve_once("GET", route, cloud_json(200, R"({"attempt":{"status":"pending","error":{"x":[1]}}})"));
  auto pending = core_->provider_commands().provider_browser_connect_poll("s1");
  ASSERT_TRUE(pending) << outcome(pending);
  EXPECT_EQ(pending->dump(), R"({"error":{"x":[1]},"status":"pending"})");

  // Completion brings the connection along, and the poll stores it before it answers.
  cloud_.serve_once("GET", route,
                    cloud_json(200, R"({"attempt":{"status":"completed","connection":)" +
                                        gateway_connection("gw-new", "connected", "octo") + "}}"));
  auto done = core_->provider_commands().provider_browser_connect_poll("s1");
  ASSERT_TRUE(done) << outcome(done);
  // Gives a pointer that is null when the key is absent, hence the assertion before it is used.
  const json::Value* connection = done->find("connection");
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->find("id")->as_string(), "gw-new");
  // Added by the core; the gateway's JSON has no such key.
  EXPECT_EQ(connection->find("credentialLocation")->as_string(), "gateway");
  EXPECT_FALSE(connection->find("lastTestedAt")) << "absent keys are left out";
  EXPECT_EQ(done->find("status")->as_string(), "completed");
  // The new connection is listed without any further call. It comes last although its id would
  // sort before "lk-1", so the list is not in the order of the ids.
  EXPECT_EQ(connection_ids(), (std::vector<std::string>{"gw-1", "lk-1", "lkg-1", "gw-new"}));
  // The attempt ended with that status.
  EXPECT_EQ(outcome(core_->provider_commands().provider_browser_connect_poll("s1")),
            "VNT-CLOUD-0510: this provider authorization attempt is no longer pending");
}

// ---- Token connect ----------------------------------------------------------------------

class TokenConnectTest : public ProviderCommandsTest {
 protected:
  // The token is wrapped in spaces on purpose. The tests expect it to be stored and sent without
  // them, as it would be after a careless paste. With `replacing` set, the request is a reconnect
  // of that connection.
  providers::ProviderTokenConnectRequest self_managed(
      std::optional<std::string> replacing = std::nullopt) {
    return {ProviderKind::Gitlab, "  " + std::string(kSecret) + " ", std::string(kSelfManaged),
            std::move(replacing)};
  }
  // No stored row, answer, error or log line holds the token.
  void expect_token_unseen(const log::CapturingSink& logs) {
    // Covers the tables that a connect may write and the log lines captured so far. The secret
    // store is left out, since that is where the token belongs.
    for (const std::string& row : rows("SELECT * FROM provider_accounts"))
      EXPECT_EQ(row.find(kSecret), std::string::npos) << row;
    for (const std::string& row : rows("SELECT * FROM provider_connection_metadata"))
      EXPECT_EQ(row.find(kSecret), std::string::npos) << row;
    for (const std::string& row : rows("SELECT value FROM settings"))
      EXPECT_EQ(row.find(kSecret), std::string::npos) << row;
    for (const log::Event& event : logs.events())
      EXPECT_EQ(event.text.find(kSecret), std::string::npos) << event;
  }
};

TEST_F(TokenConnectTest, SignedOutASelfManagedTokenConnectsOnlyHere) {
  start_core(false);
  serve_gitlab_user();
  // Has to exist before the connect, or the lines logged during it would be missed.
  log::CapturingSink logs;
  auto connected = core_->provider_commands().provider_connect_token(self_managed());
  ASSERT_TRUE(connected) << outcome(connected);
  EXPECT_EQ(connected->credential_location, pa::CredentialLocation::LocalKeychain);
  EXPECT_EQ(connected->origin, kSelfManaged);
  // Signed out there is no gateway to register with, so the connection stays on this device and
  // the cloud hears nothing of it.
  EXPECT_TRUE(cloud_.requests().empty());
  // Stored under the id of the new connection, with the surrounding spaces removed.
  EXPECT_EQ(secrets_->get(*broker::CredentialBroker::provider_connection_entry(connected->id)),
            std::string(kSecret));
  // The trimmed token is already in use for the first request to the provider.
  EXPECT_EQ(provider_.requests()[0].header("Authorization"), "Bearer " + std::string(kSecret));
  expect_token_unseen(logs);
}

TEST_F(TokenConnectTest, SignedInTheGatewayEnrolmentDecidesTheConnectionsId) {
  start_core();
  serve_gitlab_user();
  // The placeholder stands for the provider's name in the path; a self-managed GitLab is sent as
  // "gitlab-self-managed".
  const std::string route = "/v1/oauth/{provider}/pat";
  log::CapturingSink logs;

  // The token itself is good, as the provider accepts it. What fails is the registration, and that
  // alone does not make the connect fail.
  cloud_.serve_once("POST", route, fakes::cloud_refusal(422, "VNT-CLOUD-0510", "no"));
  auto refused = core_->provider_commands().provider_connect_token(self_managed());
  ASSERT_TRUE(refused) << outcome(refused);
  EXPECT_EQ(refused->credential_location, pa::CredentialLocation::LocalKeychain)
      << "a refused enrolment keeps the local connection";
  ASSERT_EQ(cloud_.requests().size(), 1u);
  EXPECT_EQ(cloud_.requests()[0].target, "/v1/oauth/gitlab-self-managed/pat");
  // The gateway gets the token without its spaces, and the base address it belongs to.
  EXPECT_EQ(cloud_.requests()[0].body, R"({"baseUrl":"https://gitlab.example.test","token":")" +
                                           std::string(kSecret) + R"("})");
  // Clears the first connection away, so that the second connect starts afresh and the count at
  // the end is exact.
  ASSERT_EQ(outcome(core_->provider_commands().provider_disconnect(refused->id)), "ok");

  // This time the gateway accepts and gives the connection its own id. Its JSON speaks of GitHub,
  // while the token was connected to the self-managed GitLab.
  cloud_.serve_once("POST", route,
                    cloud_json(200, R"({"connection":)" + gateway_connection("gw-lab") + "}"));
  auto enrolled = core_->provider_commands().provider_connect_token(self_managed());
  ASSERT_TRUE(enrolled) << outcome(enrolled);
  EXPECT_EQ(enrolled->id, "gw-lab");
  EXPECT_EQ(enrolled->credential_location, pa::CredentialLocation::LocalKeychainWithGateway);
  // The origin shows which side wins: the id is taken from the gateway, the rest from what was
  // found out locally.
  EXPECT_EQ(enrolled->origin, kSelfManaged) << "the local connection's facts, the gateway's id";
  // The token has to follow the change of id, or the connection would be left without its
  // credential.
  EXPECT_EQ(secrets_->get(*broker::CredentialBroker::provider_connection_entry("gw-lab")),
            std::string(kSecret));
  auto listed = core_->provider_commands().provider_connections_list();
  ASSERT_TRUE(listed);
  bool found = false;
  for (const auto& c : *listed) found = found || c.id == "gw-lab";
  EXPECT_TRUE(found);
  // "gw-1", "lk-1" and "lkg-1" were seeded and "gw-lab" is new. A leftover under the local id
  // would make it five.
  EXPECT_EQ(listed->size(), 4u) << "the local id was replaced, not kept beside it";
  expect_token_unseen(logs);
}

TEST_F(TokenConnectTest, AFailedReplacementLeavesTheSurvivingConnectionItsToken) {
  start_core();
  serve_gitlab_user();
  // The reconnect of the registered connection, with the enrolment refused, ends in a
  // replacement; make that replacement's write fail.
  cloud_.serve("POST", "/v1/oauth/{provider}/pat", fakes::cloud_refusal(503, "VNT-CLOUD-0510", "down"));
  // With the enrolment down this leaves a local connection that holds the token.
  auto first = core_->provider_commands().provider_connect_token(self_managed());
  ASSERT_TRUE(first) << outcome(first);
  // Makes it a registered connection of "acct-1" under the same id. The lambda changes a copy, so
  // `first` keeps its old location.
  ASSERT_TRUE(core_->provider_service().connection_store().replace_connection(
      first->id, [&] {
        auto registered = *first;
        registered.credential_location = pa::CredentialLocation::LocalKeychainWithGateway;
        return registered;
      }(), "acct-1"));
  // Created after the replacement above, which writes the same location itself. It aborts updates
  // that store a registered connection and lets other writes through, so the connect gets as far
  // as its final replacement before it fails.
  exec("CREATE TRIGGER refuse_replace BEFORE UPDATE ON provider_connection_metadata "
       "WHEN NEW.credential_location = 'local-keychain-with-gateway' "
       "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  // Reconnects the connection to itself: the old and the new id are one, so cleaning up after the
  // failure must not delete the token under that id.
  auto replaced = core_->provider_commands().provider_connect_token(self_managed(first->id));
  // The first 14 characters are the code, which shows that the store refused and not the provider
  // or the cloud.
  EXPECT_EQ(outcome(replaced).substr(0, 14), "VNT-STORE-0001") << outcome(replaced);
  // The old and the new token are the same text here, so this shows that a token is still there,
  // not which of the two.
  EXPECT_EQ(secrets_->get(*broker::CredentialBroker::provider_connection_entry(first->id)),
            std::string(kSecret));
  // Goes one step further and uses the connection, which fails if its row and token no longer fit
  // together.
  auto tested = core_->provider_commands().provider_connection_test(first->id);
  ASSERT_TRUE(tested) << outcome(tested);
  EXPECT_EQ(tested->status, pa::ConnectionState::Connected);

  // An enrolment naming a connection that already stands here: when the replacement fails,
  // that connection keeps the token it had.
  provider_.serve("GET", "/api/v4/user", reply(R"({"username":"lab2","id":6,"name":"Other"})"));
  // Removes the 503 route, so that the next enrolment succeeds. The provider now answers with
  // another user, so this connect is not one for the user of the first connection.
  cloud_.reset();
  // The gateway names "lkg-1", which is already stored here with a different token of its own.
  cloud_.serve_once("POST", "/v1/oauth/{provider}/pat",
                    cloud_json(200, R"({"connection":)" + gateway_connection("lkg-1") + "}"));
  auto clash = core_->provider_commands().provider_connect_token(self_managed());
  // The trigger is still in place and refuses the update of the "lkg-1" row.
  EXPECT_EQ(outcome(clash).substr(0, 14), "VNT-STORE-0001") << outcome(clash);
  // The two tokens differ this time, so finding the seeded one proves that the new token did not
  // stay in its place.
  EXPECT_EQ(secrets_->get(*broker::CredentialBroker::provider_connection_entry("lkg-1")),
            "glpat_lkg_1");
  // In SQLite a trigger is part of the database and stays until it is dropped.
  exec("DROP TRIGGER refuse_replace");
}

}  // namespace
}  // namespace vnt::core::testing
