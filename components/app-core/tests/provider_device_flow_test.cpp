// GitHub's device flow: the start with its checks, the polls with their pace, and the
// connection saved once the token arrives.
#include <string>
#include <vector>

#include "provider_service_fixture.h"

namespace vnt::core::providers::testing {
namespace {

using DeviceFlowTest = ProviderServiceTest;

// The clock steps in the tests below come from these numbers: the first poll is due 5 seconds
// after the start and the attempt ends at 600.
constexpr const char* kCodeAnswer =
    R"({"device_code":"dc-1","user_code":"ABCD-1234","verification_uri":"https://gh.example/device","interval":5,"expires_in":600})";

// Begins an attempt with the code answer above and returns the id that connect_poll takes. A
// failed start is noted with a non-fatal check, because a fatal gtest assertion cannot be used in
// a function that returns a value; the empty id then goes to the polls instead of a result that is
// not there being read.
std::string start(ProviderHarness& h, std::optional<std::string> replacing = std::nullopt) {
  h.github_.serve("POST", "/login/device/code", json_reply(kCodeAnswer));
  auto started = connect_start(h.service(), ProviderKind::Github, std::nullopt, replacing);
  EXPECT_OK(started);
  if (!started) return "";
  return started->find("stateId")->as_string();
}

// Queues one reply for each poll that reaches GitHub, in order. A poll answered locally takes
// none, so the list counts requests and not calls. Pending, slow-down and refusal are told by the
// "error" field of the body, which is why no status is given.
void serve_poll(ProviderHarness& h, std::vector<std::string> answers) {
  std::vector<fakes::ProviderReply> replies;
  for (auto& answer : answers) replies.push_back(json_reply(std::move(answer)));
  h.github_.serve_sequence("POST", "/login/oauth/access_token", std::move(replies));
}

// Each comparison adds 0 or 1. The device-code request of the start has another path and is left
// out, so 0 means that no poll went out.
std::size_t token_requests(const ProviderHarness& h) {
  std::size_t n = 0;
  for (const auto& line : request_lines(h.github_)) n += line == "POST /login/oauth/access_token";
  return n;
}

TEST_F(DeviceFlowTest, StartAnswersInKeyOrderAndKeepsTheAttempt) {
  github_.serve("POST", "/login/device/code", json_reply(kCodeAnswer));
  auto started = connect_start(service(), ProviderKind::Github, std::nullopt, std::nullopt);
  ASSERT_OK(started);
  const std::string id = started->find("stateId")->as_string();
  EXPECT_EQ(id.rfind("df-", 0), 0u);
  // The whole text is compared, so the device code "dc-1" must not appear in it: the caller gets
  // the state id to poll with. The scopes are one string in a list, not two entries.
  EXPECT_EQ(started->dump(),
            R"({"expiresInSecs":600,"intervalSecs":5,"scopes":["repo,read:org"],"stateId":")" +
                id + R"(","userCode":"ABCD-1234","verificationUri":"https://gh.example/device"})");
  EXPECT_EQ(service().pending_count(), 1u);
  const auto requests = github_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("client_id=client-1"), std::string::npos) << requests[0].body;
}

// Every refused start sends nothing (unless the device-code request itself failed) and keeps
// no attempt.
TEST_F(DeviceFlowTest, RefusedStartsKeepNoAttempt) {
  struct Case {
    std::string name;
    ProviderKind kind;
    std::optional<std::string> replacing;
    // Empty where the table has no fixed text: the message about another server names two origins
    // and is built in the loop, and the wording for a refused device code is not checked.
    std::string text;
  };
  const std::string gitlab_text =
      "GitLab connects with a personal access token (Settings → Provider connections → Use "
      "token). Interactive OAuth for self-hosted instances needs per-instance app registration "
      "and lands with the cloud work (P9).";
  // The GitLab cases show the order of the checks. With an account to replace, that account is
  // looked at first: "pa-none" is reported as unknown and pa-1 as belonging to another provider,
  // while the start without an id gets the advice to use a token.
  const std::vector<Case> cases = {
      {"no client id", ProviderKind::Github, std::nullopt,
       "no GitHub OAuth client id configured (set "
       "VANTOREL_DESKTOP_PROVIDER_GITHUB_DEVICE_OAUTH_CLIENT_ID: see "
       "docs/cloud-and-services-plan.md)"},
      {"gitlab", ProviderKind::Gitlab, std::nullopt, gitlab_text},
      {"gitlab reconnect of an unknown account", ProviderKind::Gitlab, "pa-none",
       "no provider account with id \"pa-none\""},
      {"bitbucket", ProviderKind::Bitbucket, std::nullopt,
       "provider kind Bitbucket is not supported yet"},
      {"azure devops", ProviderKind::AzureDevops, std::nullopt,
       "provider kind AzureDevops is not supported yet"},
      {"reconnect of another kind", ProviderKind::Gitlab, "pa-1",
       "that account belongs to a different provider"},
      {"reconnect of a connection enrolled at the gateway", ProviderKind::Github, "pa-gw",
       "this connection must be reconnected through the provider PAT flow"},
      {"reconnect of a connection held by the gateway", ProviderKind::Github, "pa-held",
       "this connection must be reconnected through the provider PAT flow"},
      {"reconnect on another server", ProviderKind::Github, "pa-ent", ""},
      {"device code refused", ProviderKind::Github, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    // The same four connections are stored for every case, so a refusal follows from the kind and
    // id asked for and not from different data.
    h.store_connection("pa-1", "octo", "101", h.github_.origin());
    h.store_connection("pa-gw", "gw", "303", h.github_.origin(),
                       pa::CredentialLocation::LocalKeychainWithGateway);
    h.store_connection("pa-ent", "ent", "404", h.enterprise_.origin());
    h.store_connection("pa-held", "held", "505", h.github_.origin(),
                       pa::CredentialLocation::Gateway);
    if (c.name == "no client id") h.environment_.clear();
    // A good reply is ready even for starts that must be refused. One that slipped past its check
    // would then succeed and trip the assertion, instead of failing for want of a reply.
    h.github_.serve("POST", "/login/device/code",
                    c.name == "device code refused" ? json_reply("down", 500)
                                                    : json_reply(kCodeAnswer));
    auto started = connect_start(h.service(), c.kind, std::nullopt, c.replacing);
    ASSERT_FALSE(started);
    // Both origins belong to servers of this case's harness, so the text cannot stand in the
    // table.
    const std::string text =
        c.name == "reconnect on another server"
            ? "that account is on " + h.enterprise_.origin() + "; this reconnect targets " +
                  h.github_.origin() + ". Add the other host as a separate account instead."
            : c.text;
    // Just the refused device code has no text by now. Its request does go out, so the check for
    // an empty request list must not apply to it.
    if (!text.empty()) {
      EXPECT_EQ(started.error().code, "VNT-OPERATION-0002");
      EXPECT_EQ(started.error().what_happened, text);
      EXPECT_TRUE(h.github_.requests().empty());
    }
    EXPECT_EQ(h.service().pending_count(), 0u);
  }
}

TEST_F(DeviceFlowTest, PollsAnswerEachOutcomeAndEndTheAttempt) {
  struct Case {
    std::string answer;
    std::string expected;
  };
  for (const Case& c : {Case{R"({"error":"expired_token"})", R"({"status":"expired"})"},
                        Case{R"({"error":"access_denied"})", R"({"status":"denied"})"}}) {
    SCOPED_TRACE(c.expected);
    ProviderHarness h;
    const std::string id = start(h);
    // The poll at 5 seconds takes the pending answer and the one at 10 seconds the final answer.
    // No third is queued, because the attempt is gone by then.
    serve_poll(h, {R"({"error":"authorization_pending"})", c.answer});
    h.now_ += 5;
    auto first = connect_poll(h.service(), id);
    ASSERT_OK(first);
    EXPECT_EQ(first->dump(), R"({"status":"pending"})");
    h.now_ += 5;
    auto last = connect_poll(h.service(), id);
    ASSERT_OK(last);
    EXPECT_EQ(last->dump(), c.expected);
    // The clock does not move before this call: an ended attempt is reported as not found whatever
    // the pace, with the same code as an id that never existed.
    auto again = connect_poll(h.service(), id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, "VNT-OPERATION-0404");
  }
  auto unknown = connect_poll(service(), "df-unknown");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-OPERATION-0404");
}

// A slow-down lengthens the attempt's interval by five seconds; polls that come sooner are
// answered without asking GitHub, so steady polling cannot keep the attempt slowed down.
TEST_F(DeviceFlowTest, SlowDownIsHonouredWithoutExtraRequests) {
  const std::string id = start(*this);
  serve_poll(*this, {R"({"error":"slow_down"})", R"({"error":"authorization_pending"})"});
  now_ += 5;
  auto slowed = connect_poll(service(), id);
  ASSERT_OK(slowed);
  // The slowDown key comes with the poll in which GitHub asked for it; the pending answers after
  // it do not repeat it.
  EXPECT_EQ(slowed->dump(), R"({"slowDown":true,"status":"pending"})");
  now_ += 5;  // the interval is now 10 seconds
  auto early = connect_poll(service(), id);
  ASSERT_OK(early);
  EXPECT_EQ(early->dump(), R"({"status":"pending"})");
  // Still one request: at 10 seconds just 5 of the required 10 have passed since the last one.
  EXPECT_EQ(token_requests(*this), 1u);
  // At 15 seconds the wait is over, because it is counted from the request at 5 seconds. Counted
  // from the early poll at 10 seconds, it would never end for a caller that polls every 5.
  now_ += 5;
  auto due = connect_poll(service(), id);
  ASSERT_OK(due);
  EXPECT_EQ(due->dump(), R"({"status":"pending"})");
  EXPECT_EQ(token_requests(*this), 2u);
}

TEST_F(DeviceFlowTest, AttemptPastItsLifetimeExpiresWithoutARequest) {
  const std::string id = start(*this);
  // Exactly the lifetime of 600 seconds, so the limit itself already counts as expired. The
  // interval of 5 has passed too, which means it is the lifetime and not the pace that holds the
  // request back.
  now_ += 600;
  auto expired = connect_poll(service(), id);
  ASSERT_OK(expired);
  EXPECT_EQ(expired->dump(), R"({"status":"expired"})");
  EXPECT_EQ(token_requests(*this), 0u);
  EXPECT_EQ(service().pending_count(), 0u);
}

TEST_F(DeviceFlowTest, FailedPollKeepsTheAttempt) {
  const std::string id = start(*this);
  // This error word is none that the flow knows. Unlike expired_token and access_denied it does
  // not end the attempt, so one odd reply does not cost the user a new code.
  github_.serve("POST", "/login/oauth/access_token", json_reply(R"({"error":"odd"})"));
  now_ += 5;
  auto failed = connect_poll(service(), id);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().what_happened.find("unexpected device-flow response"),
            std::string::npos);
  EXPECT_EQ(service().pending_count(), 1u);
}

TEST_F(DeviceFlowTest, AuthorizedPollSavesTheConnection) {
  const std::string id = start(*this);
  serve_poll(*this, {R"({"access_token":"gho_new","token_type":"bearer"})"});
  github_.serve("GET", "/user", json_reply(github_user("octo", 101)));
  // A failing organisation list must not lose the token just obtained: the connection is saved
  // with an empty list instead.
  github_.serve("GET", "/user/orgs", json_reply("down", 500));
  now_ += 5;
  auto polled = connect_poll(service(), id);
  ASSERT_OK(polled);
  EXPECT_EQ(polled->find("status")->as_string(), "connected");
  const auto& connection = *polled->find("connection");
  // The id of a new connection is not known beforehand, so it is read from the answer and then
  // used to find the token and to compare the account.
  const std::string cid = connection.find("id")->as_string();
  EXPECT_EQ(token_of(cid), "gho_new");
  EXPECT_EQ(connection.find("authMethod")->as_string(), "browser-oauth");
  EXPECT_EQ(connection.find("origin")->as_string(), github_.origin());
  EXPECT_EQ(connection.find("organizations")->dump(), "[]");
  // The identity lookup of this poll counts as a test of the connection, hence 08:00:00 plus the 5
  // seconds moved above.
  EXPECT_EQ(connection.find("lastTestedAt")->as_string(), "2027-01-15T08:00:05Z");
  // Scopes are empty although the start asked for "repo,read:org": the token answer names none,
  // and the requested ones are not put in their place.
  EXPECT_EQ(polled->find("account")->dump(),
            R"({"baseUrl":")" + github_.origin() + R"(","displayName":"Name octo","id":")" +
                cid + R"(","kind":"github","login":"octo","organizations":[],"scopes":[],"state":"connected"})");
  EXPECT_EQ(service().pending_count(), 0u);
}

// The checks of a reconnect run once the token is known; the attempt ends either way.
TEST_F(DeviceFlowTest, ReconnectChecksAfterTheToken) {
  struct Case {
    std::string name;
    std::string stored_user_id;
    std::string login;     // what GitHub reports
    uint64_t id;
    bool delete_account;
    std::string text;  // empty: connects under pa-1
  };
  // Login and id both have to agree. "other" is refused though its id 101 matches, and "octo" with
  // id 202 is refused though the login matches. The migrated row has no real id to compare, so
  // there the login decides.
  const std::vector<Case> cases = {
      {"same person", "101", "octo", 101, false, ""},
      {"migrated row with the login as id", "octo", "octo", 101, false, ""},
      {"another login", "101", "other", 101, false,
       "this reconnect signed in as \"other\" but the account is \"octo\"; disconnect it and add "
       "the other account instead"},
      {"same login, another id", "101", "octo", 202, false,
       "this reconnect authenticated a different provider identity; disconnect it and add the "
       "other account separately"},
      {"account deleted meanwhile", "101", "octo", 101, true,
       "the account being reconnected no longer exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    h.store_connection("pa-1", "octo", c.stored_user_id, h.github_.origin());
    h.put_token("pa-1", "old-token");
    const std::string id = start(h, "pa-1");
    serve_poll(h, {R"({"access_token":"gho_new"})"});
    h.serve_github_user(c.login, c.id);
    // Deleted after the start, so that the start still finds the account and the loss is first
    // noticed by the poll. The harness holds no other account, so no condition is needed.
    if (c.delete_account) h.sql("DELETE FROM provider_accounts");
    h.now_ += 5;
    auto polled = connect_poll(h.service(), id);
    EXPECT_EQ(h.service().pending_count(), 0u);
    if (c.text.empty()) {
      ASSERT_OK(polled);
      EXPECT_EQ(polled->find("connection")->find("id")->as_string(), "pa-1");
      EXPECT_EQ(h.token_of("pa-1"), "gho_new");
      // For the migrated row this shows the login "octo" being replaced by the id, so that later
      // reconnects can compare ids.
      EXPECT_EQ(h.rows("SELECT provider_user_id FROM provider_connection_metadata"),
                std::vector<std::string>{"101"});
    } else {
      ASSERT_FALSE(polled);
      EXPECT_EQ(polled.error().what_happened, c.text);
      // A refused reconnect must leave the earlier token in place, so the new one may be written
      // only after the checks pass. With the account deleted, the fate of its token is left open.
      if (!c.delete_account) {
        EXPECT_EQ(h.token_of("pa-1"), "old-token");
      }
    }
  }
}

TEST_F(DeviceFlowTest, ReconnectOfLegacyAccountSavesUnderItsId) {
  legacy_account("pa-legacy", "octo", github_.origin());
  put_token("pa-legacy", "legacy-token");
  const std::string id = start(*this, "pa-legacy");
  serve_poll(*this, {R"({"access_token":"gho_new"})"});
  serve_github_user("octo", 101);
  now_ += 5;
  auto polled = connect_poll(service(), id);
  ASSERT_OK(polled);
  EXPECT_EQ(token_of("pa-legacy"), "gho_new");
  // The query has no condition, so the single row proves two things: the legacy account gained its
  // connection record, and no second connection was made beside it.
  EXPECT_EQ(rows("SELECT account_id, provider_user_id FROM provider_connection_metadata"),
            std::vector<std::string>{"pa-legacy|101"});
}

}  // namespace
}  // namespace vnt::core::providers::testing
