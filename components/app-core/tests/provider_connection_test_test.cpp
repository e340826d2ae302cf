// Testing a stored connection: who the token belongs to, the state that stands for each
// failure, and what is recorded; and the authorisation state built on it.
#include <string>
#include <vector>

#include "provider_service_fixture.h"

namespace vnt::core::providers::testing {
namespace {

using ConnectionTestTest = ProviderServiceTest;
using S = pa::ConnectionState;

// Each row comes back as its columns joined with "|": connection state, last test time, account
// state, for example "connected|2027-01-15T08:01:00Z|connected". The join is an inner one, so an
// id that lacks either row gives an empty vector, which differs from the one expected row.
std::vector<std::string> recorded(ProviderHarness& h, std::string_view id = "pa-1") {
  return h.rows("SELECT m.state, m.last_tested_at, a.state FROM provider_connection_metadata m "
                "JOIN provider_accounts a ON a.id = m.account_id WHERE m.account_id = '" +
                std::string(id) + "'");
}

TEST_F(ConnectionTestTest, OutcomesByCause) {
  struct Case {
    std::string name;
    // Runs after the connection and its token are stored, so a case can take the token away again
    // as well as serve a reply.
    std::function<void(ProviderHarness&)> arrange;
    S state;
    // Absent stands for two things: on a Connected case there must be no message, on the others
    // some message must be there while its wording is left open.
    std::optional<std::string> message;
  };
  // The inner lambda copies the reply because it runs later, in the loop, when the parameter of
  // the outer one is gone.
  const auto user_reply = [](fakes::ProviderReply reply) {
    return [reply](ProviderHarness& h) { h.github_.serve("GET", "/user", reply); };
  };
  // The connection is stored with user id "101", so a reply with id 101 matches and 202 is
  // somebody else, although GitHub accepted the token in both.
  const std::vector<Case> cases = {
      {"identity matches", user_reply(json_reply(github_user("octo", 101))), S::Connected,
       std::nullopt},
      {"no token stored", [](ProviderHarness& h) { h.access_->put("unrelated", "x");
         (void)h.broker_->delete_provider_connection("pa-1"); },
       S::ReconnectRequired, "The credential is missing from the OS credential store."},
      {"token of another person", user_reply(json_reply(github_user("someone", 202))),
       S::ReconnectRequired, "The credential authenticates a different provider identity."},
      {"401", user_reply(json_reply(R"({"message":"Bad credentials"})", 401)), S::Expired,
       "Provider authentication failed."},
      {"403", user_reply(json_reply(R"({"message":"Forbidden"})", 403)), S::SsoRequired,
       "Provider authentication failed."},
      {"404", user_reply(json_reply("{}", 404)), S::ReconnectRequired, std::nullopt},
      {"server error", user_reply(json_reply("down", 500)), S::Unreachable, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    h.store_connection("pa-1", "octo", "101", h.github_.origin());
    h.put_token("pa-1", "tok");
    c.arrange(h);
    // Moves the clock from 08:00:00 to 08:01:00, so the expected times can only have been taken
    // during the call and not while the row was set up.
    h.now_ += 60;
    auto tested = test_connection(h.service(), "pa-1");
    ASSERT_OK(tested);
    EXPECT_EQ(tested->status, c.state);
    EXPECT_EQ(tested->connection.state, c.state);
    EXPECT_EQ(tested->checked_at, "2027-01-15T08:01:00Z");
    EXPECT_EQ(tested->connection.last_tested_at, "2027-01-15T08:01:00Z");
    if (c.message || c.state == S::Connected) {
      EXPECT_EQ(tested->message, c.message);
    } else {
      EXPECT_TRUE(tested->message.has_value());
    }
    // The account row keeps a coarser state than the connection: each failure in the table is
    // "expired" there. A 500 thus reads as Unreachable on the connection and "expired" on the
    // account.
    const std::string account_state = c.state == S::Connected ? "connected" : "expired";
    EXPECT_EQ(recorded(h), std::vector<std::string>{pa::provider_connection_health_wire_text(c.state) +
                                                    "|2027-01-15T08:01:00Z|" + account_state});
  }
}

TEST_F(ConnectionTestTest, TransportFailuresReadAsUnreachableOrTls) {
  fakes::ClosedPort closed("127.0.0.3");
  fakes::TestCertificates elsewhere("DNS:elsewhere.invalid");
  // Something listens here, but its certificate names elsewhere.invalid, so the failure lies in
  // the name and not in reaching the port. No reply is served, since no request should get that
  // far.
  fakes::ProviderServer misnamed("127.0.0.3", elsewhere);
  struct Case {
    std::string name;
    std::string origin;
    S state;
  };
  for (const Case& c : {Case{"nobody listens", closed.url(""), S::Unreachable},
                        Case{"certificate for another name", misnamed.origin(), S::TlsError}}) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    h.store_connection("pa-1", "octo", "101", c.origin);
    // Without a token the answer would be ReconnectRequired, as in the case with none stored, and
    // the transport failure would not show.
    h.put_token("pa-1", "tok");
    auto tested = test_connection(h.service(), "pa-1");
    ASSERT_OK(tested);
    EXPECT_EQ(tested->status, c.state) << tested->message.value_or("");
  }
}

// Failures that say nothing about the connection are returned and record nothing.
TEST_F(ConnectionTestTest, UnclassifiedFailuresRecordNothing) {
  struct Case {
    std::string name;
    std::string id;
    std::function<void(ProviderHarness&)> arrange;
    std::string code;
  };
  // A token that cannot be read is an error, whereas an absent one is a state of the connection
  // (ReconnectRequired above). A connection held by the gateway gets the same answer as an id that
  // does not exist. The 429 carries Retry-After 0, so a client that honours the header has nothing
  // to wait for.
  const std::vector<Case> cases = {
      {"rate limited", "pa-1",
       [](ProviderHarness& h) {
         h.github_.serve("GET", "/user",
                         {.status = 429, .body = "{}", .headers = {{"Retry-After", "0"}}});
       },
       "VNT-PROVIDER-0003"},
      {"token read refused", "pa-1",
       [](ProviderHarness& h) { h.access_->script(Op::read, Answer::fail()); },
       "VNT-OPERATION-0001"},
      {"unknown connection", "pa-none", [](ProviderHarness&) {}, "VNT-OPERATION-0002"},
      {"gateway-held connection", "pa-gw", [](ProviderHarness&) {}, "VNT-OPERATION-0002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    h.store_connection("pa-1", "octo", "101", h.github_.origin());
    h.store_connection("pa-gw", "gw", "303", h.github_.origin(), pa::CredentialLocation::Gateway);
    h.put_token("pa-1", "tok");
    c.arrange(h);
    // Taken after the arranging step and before the call, so the comparison at the end covers only
    // what the call itself changed.
    const auto before = h.world_state();
    h.now_ += 60;
    auto tested = test_connection(h.service(), c.id);
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().code, c.code);
    if (c.code == "VNT-OPERATION-0002") {
      EXPECT_EQ(tested.error().what_happened, "unknown provider connection \"" + c.id + "\"");
    }
    EXPECT_EQ(h.world_state(), before);
  }
}

TEST_F(ConnectionTestTest, MigratedRowTestsConnectedAndKeepsTheImmutableId) {
  // The third value is the provider user id; a migrated row holds the login there. The matching
  // login is enough to connect, and the id 101 from the reply then replaces "octo" in the row.
  store_connection("pa-1", "octo", "octo", github_.origin());
  put_token("pa-1", "tok");
  serve_github_user("octo", 101);
  auto tested = test_connection(service(), "pa-1");
  ASSERT_OK(tested);
  EXPECT_EQ(tested->status, S::Connected);
  EXPECT_EQ(rows("SELECT provider_user_id, state FROM provider_connection_metadata"),
            std::vector<std::string>{"101|connected"});
}

TEST_F(ConnectionTestTest, AuthStateOfConnectionsAndLegacyAccounts) {
  store_connection("pa-1", "octo", "101", github_.origin());
  put_token("pa-1", "tok");
  // Three replies serve four calls: the first goes to pa-1, the call on pa-legacy without a token
  // uses none, and the other two answer its accepted and refused calls. An extra request would
  // shift the replies and break the later answers.
  github_.serve_sequence("GET", "/user",
                         {json_reply(github_user("octo", 101)), json_reply(github_user("octo", 101)),
                          json_reply("{}", 401)});
  auto tested = auth_state(service(), "pa-1");
  ASSERT_OK(tested);
  EXPECT_EQ(tested->dump(), R"({"lastTestedAt":"2027-01-15T08:00:00Z","login":"octo","message":null,"state":"connected"})");

  legacy_account("pa-legacy", "old-octo", github_.origin());
  auto missing = auth_state(service(), "pa-legacy");
  ASSERT_OK(missing);
  EXPECT_EQ(missing->dump(), R"({"state":"missing"})");
  EXPECT_EQ(github_.requests().size(), 1u);

  put_token("pa-legacy", "legacy-token");
  auto accepted = auth_state(service(), "pa-legacy");
  ASSERT_OK(accepted);
  // The login is the one GitHub reports, "octo", not the stored "old-octo". Unlike the answer for
  // a connection, this one has no message key at all.
  EXPECT_EQ(accepted->dump(), R"({"lastTestedAt":"2027-01-15T08:00:00Z","login":"octo","state":"connected"})");
  auto refused = auth_state(service(), "pa-legacy");
  ASSERT_OK(refused);
  EXPECT_EQ(refused->dump(), R"({"lastTestedAt":"2027-01-15T08:00:00Z","state":"expired"})");
  // The refusal has to reach two tables, the account row and the credential entry, or they would
  // disagree about the same token.
  EXPECT_EQ(rows("SELECT state FROM provider_accounts WHERE id = 'pa-legacy'"),
            std::vector<std::string>{"expired"});
  EXPECT_EQ(rows("SELECT state FROM credential_entries WHERE id = "
                 "'vantorel/provider/connection/pa-legacy'"),
            std::vector<std::string>{"expired"});

  auto unknown = auth_state(service(), "pa-none");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().what_happened, "unknown account \"pa-none\"");
}

// The state answered is the state stored: a write the store refuses is the answer.
TEST_F(ConnectionTestTest, AuthStateWhoseStateWriteFailsIsAnError) {
  legacy_account("pa-legacy", "old-octo", github_.origin());
  put_token("pa-legacy", "legacy-token");
  github_.serve_sequence("GET", "/user", {json_reply(github_user("octo", 101)), json_reply("{}", 401)});
  // The trigger is created last, so the account and token are stored undisturbed and just the
  // later updates of the account row are refused.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON provider_accounts "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  // Accepting the token writes the account row too, so the good reply ends in an error as well as
  // the 401.
  for (const char* step : {"connected", "expired"}) {
    auto answered = auth_state(service(), "pa-legacy");
    ASSERT_FALSE(answered) << step;
  }
  EXPECT_NE(rows("SELECT state FROM credential_entries WHERE id = "
                 "'vantorel/provider/connection/pa-legacy'"),
            std::vector<std::string>{"expired"}) << "nothing is written after the refused write";
}

}  // namespace
}  // namespace vnt::core::providers::testing
