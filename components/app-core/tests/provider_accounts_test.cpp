// The service itself, the list of visible accounts, disconnecting, and repository discovery.
#include <string>
#include <vector>

#include "provider_service_fixture.h"
#include "vantorel/app-core/app-core.h"

namespace vnt::core::providers::testing {
namespace {

using ProviderAccountsTest = ProviderServiceTest;

// Keeps the order of the list, so a comparison with the result checks the order of the accounts as
// well as which ones are there.
std::vector<std::string> ids_of(const std::vector<pa::ProviderAccount>& accounts) {
  std::vector<std::string> out;
  for (const auto& account : accounts) out.push_back(account.id);
  return out;
}

TEST_F(ProviderAccountsTest, ServiceBasics) {
  // A service that has started nothing has nothing pending.
  EXPECT_EQ(service().pending_count(), 0u);
  const std::string a = new_provider_account_id();
  const std::string b = new_provider_account_id();
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    // 39 characters are the 3 of "pa-" plus 36 for the rest. The assertion ends the test on
    // another length, because the positions below hold for this one.
    ASSERT_EQ(id.size(), 39u) << id;
    EXPECT_EQ(id.substr(0, 3), "pa-");
    for (std::size_t i = 3; i < id.size(); ++i) {
      // Counted from the start of the id, these positions split the part after "pa-" into groups
      // of 8, 4, 4, 4 and 12 characters: 3 + 8 = 11, then a dash after each further four, and 27
      // to 38 for the last twelve.
      const bool dash = i == 11 || i == 16 || i == 21 || i == 26;
      const char ch = id[i];
      // Upper-case hex digits fail here; the id must be lower case throughout.
      EXPECT_TRUE(dash ? ch == '-' : (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;
    }
  }
  // The id goes into the message as it stands. Quotes inside it are not escaped, which is why the
  // expected text has two in a row.
  EXPECT_EQ(provider_connection_missing_error("x \"y\"").what_happened,
            "no provider connection with id \"x \"y\"\"; add this as a separate account");
}

// Three kinds of row are stored and the list is read as three different callers. The legacy
// account row appears in none of the answers, the local connection in all of them, and the gateway
// connection just for "prod-1".
TEST_F(ProviderAccountsTest, ListShowsTheVisibleConnectionsOnly) {
  store_connection("pa-1", "octo", "101", github_.origin());
  store_connection("pa-gw", "gw", "303", github_.origin(), pa::CredentialLocation::Gateway);
  legacy_account("pa-legacy", "aaa", github_.origin());
  // Without a product account the gateway connection has no owner to match, so the local one is
  // left alone in the list.
  auto nobody = list_connections(service(), std::nullopt);
  ASSERT_OK(nobody);
  EXPECT_EQ(ids_of(*nobody), std::vector<std::string>{"pa-1"});
  auto signed_in = list_connections(service(), std::string("prod-1"));
  ASSERT_OK(signed_in);
  EXPECT_EQ(ids_of(*signed_in), (std::vector<std::string>{"pa-gw", "pa-1"}));
  auto other = list_connections(service(), std::string("prod-2"));
  ASSERT_OK(other);
  EXPECT_EQ(ids_of(*other), std::vector<std::string>{"pa-1"});
}

// Each case prepares one obstacle, disconnects, and then compares the answer, the account row and
// the token. The rule under test is that row and token go together; if the row cannot be deleted,
// the token is written back.
TEST_F(ProviderAccountsTest, DisconnectRemovesTokenAndRowsOrNeither) {
  struct Case {
    std::string name;
    std::string id;
    std::optional<std::string> product;
    std::function<void(ProviderHarness&)> arrange;
    std::string code;  // empty: succeeds
    // Looked for inside the message. An empty text is found in any message, so such a case checks
    // the code alone.
    std::string text;
    bool rows_gone;
    std::optional<std::string> token_after;
  };
  const auto nothing = [](ProviderHarness&) {};
  // Ends in a colon and a space because the cause follows it; the search below needs just this
  // beginning.
  const std::string detail =
      "the connection metadata could not be removed and its credential could not be "
      "restored: ";
  const std::vector<Case> cases = {
      {"local connection", "pa-1", std::nullopt, nothing, "", "", true, std::nullopt},
      {"token already missing", "pa-1", std::nullopt,
       [](ProviderHarness& h) { (void)h.broker_->delete_provider_connection("pa-1"); }, "", "",
       true, std::nullopt},
      {"legacy account row", "pa-legacy", std::nullopt, nothing, "", "", true, std::nullopt},
      {"unknown id", "pa-none", std::nullopt, nothing, "VNT-OPERATION-0002",
       "unknown account \"pa-none\"", false, "tok"},
      {"gateway connection of another product account", "pa-gw", std::string("prod-2"), nothing,
       "VNT-OPERATION-0002", "unknown account \"pa-gw\"", false, std::nullopt},
      {"rows refused: token back", "pa-1", std::nullopt,
       [](ProviderHarness& h) { h.refuse("DELETE", "provider_accounts"); }, "VNT-STORE-0001", "",
       false, "tok"},
      {"rows refused and token not restorable", "pa-1", std::nullopt,
       [](ProviderHarness& h) {
         // With both refusals in place the token is removed, the row delete fails and writing the
         // token back fails as well. That is the one case here where a row stays behind without
         // its token, and it has an error message of its own.
         h.refuse("DELETE", "provider_accounts");
         // Runs after the tokens were put in place, so the failing write meets the restore and not
         // the setup.
         h.access_->script(Op::write, Answer::fail());
       },
       "VNT-OPERATION-0001", detail, false, std::nullopt},
      {"token delete refused", "pa-1", std::nullopt,
       [](ProviderHarness& h) { h.access_->script(Op::remove, Answer::fail()); },
       "VNT-OPERATION-0001", "", false, "tok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps refused statements and scripted answers from reaching the
    // next one.
    ProviderHarness h;
    h.add_repository("repo-1");
    h.store_connection("pa-1", "octo", "101", h.github_.origin());
    h.store_connection("pa-gw", "gw", "303", h.github_.origin(), pa::CredentialLocation::Gateway);
    h.legacy_account("pa-legacy", "old", h.github_.origin());
    // "pa-gw" gets no token on this device, so its case expects none afterwards.
    for (const char* id : {"pa-1", "pa-legacy"}) h.put_token(id, "tok");
    // Gives "pa-1" a dependent row, to show that a successful disconnect takes the repository
    // links with it.
    ASSERT_TRUE(done(pa::ProviderStore(h.app_store_).upsert_repository_link(
        {"repo-1", "origin", "pa-1", "r1", "octo", "tool", std::nullopt, "2027-01-01T00:00:00Z"})));
    c.arrange(h);
    // Taken after arrange, since arrange may itself change what is stored, as when it deletes the
    // token beforehand.
    const auto before = h.world_state();
    auto removed = disconnect(h.service(), c.id, c.product);
    if (c.code.empty()) {
      ASSERT_OK(removed);
    } else {
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().code, c.code);
      EXPECT_NE(removed.error().what_happened.find(c.text), std::string::npos)
          << removed.error().what_happened;
    }
    const auto left = h.rows("SELECT id FROM provider_accounts WHERE id = '" + c.id + "'");
    // "pa-none" never had a row, so finding none is right for it although nothing was removed.
    EXPECT_EQ(left.empty(), c.rows_gone || c.id == "pa-none");
    // For the same reason no token is expected for "pa-none", whatever its case lists.
    EXPECT_EQ(h.token_of(c.id), c.id == "pa-none" ? std::nullopt : c.token_after);
    if (c.id == "pa-1" && c.rows_gone) {
      EXPECT_TRUE(h.rows("SELECT * FROM repository_provider_links").empty());
    }
    // A refusal up front and a delete that was rolled back must both leave the whole stored state
    // as it was, not just the row and token looked at above.
    if (c.code == "VNT-OPERATION-0002" || c.name == "rows refused: token back") {
      EXPECT_EQ(h.world_state(), before);
    }
  }
}

TEST_F(ProviderAccountsTest, DisconnectOfGatewayConnectionNeverTouchesTheSecretStore) {
  store_connection("pa-gw", "gw", "303", github_.origin(), pa::CredentialLocation::Gateway);
  // Counted after the setup, so that a difference can come from the disconnect alone.
  const auto calls_before = access_->calls().size();
  ASSERT_TRUE(done(disconnect(service(), "pa-gw", std::string("prod-1"))));
  EXPECT_EQ(access_->calls().size(), calls_before);
  EXPECT_TRUE(rows("SELECT id FROM provider_accounts").empty());
}

TEST_F(ProviderAccountsTest, DiscoveryPassesCursorAndLimitThrough) {
  store_connection("pa-lab", "octo", "101", gitlab_.origin());
  // The connection is stored first and then turned into a GitLab one. Both tables carry a kind, so
  // both are changed to keep them in agreement.
  sql("UPDATE provider_accounts SET kind = 'gitlab'; "
      "UPDATE provider_connection_metadata SET kind = 'gitlab'");
  put_token("pa-lab", "tok");
  const std::string project =
      R"({"id":7,"path":"tool","path_with_namespace":"team/tool","namespace":{"full_path":"team"},"web_url":"https://lab/team/tool"})";
  const std::string path = "/api/v4/projects";
  // The replies are given in this order. The first names a next page in its Link header; the
  // second has no such header and so ends the listing.
  gitlab_.serve_sequence(
      "GET", path,
      {{.body = "[" + project + "]",
        .headers = {{"Link", "<" + gitlab_.url(path + "?page=2") + ">; rel=\"next\""}}},
       json_reply("[" + project + "]")});
  auto first = discover_repositories(service(), "pa-lab", std::nullopt, 20);
  ASSERT_OK(first);
  ASSERT_EQ(first->repositories.size(), 1u);
  EXPECT_EQ(first->repositories[0].provider_repository_id, "7");
  // The cursor is the page number taken from the Link address: "?page=2" gives "2". The caller
  // hands it back unchanged to get the following page.
  EXPECT_EQ(first->next_cursor, "2");
  auto second = discover_repositories(service(), "pa-lab", first->next_cursor, 20);
  ASSERT_OK(second);
  EXPECT_EQ(second->next_cursor, std::nullopt);
  const auto lines = request_lines(gitlab_);
  ASSERT_EQ(lines.size(), 2u);
  // No cursor means page 1, and the limit of 20 is sent as per_page.
  EXPECT_NE(lines[0].find("page=1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("per_page=20"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("page=2"), std::string::npos) << lines[1];

  // The same call for a GitHub connection, which reads another path and another reply format.
  store_connection("pa-1", "octo", "101", github_.origin());
  put_token("pa-1", "tok");
  github_.serve("GET", "/user/repos",
                json_reply(R"([{"id":9,"name":"tool","full_name":"octo/tool","owner":{"login":"octo"},"html_url":"https://gh/octo/tool"}])"));
  auto hub = discover_repositories(service(), "pa-1", std::nullopt, 5);
  ASSERT_OK(hub);
  ASSERT_EQ(hub->repositories.size(), 1u);
  EXPECT_EQ(hub->repositories[0].full_name, "octo/tool");
}

TEST_F(ProviderAccountsTest, DiscoveryRefusalsSendNothing) {
  struct Case {
    std::string id;
    std::string code;
    std::string text;
  };
  // No token is stored for this one, which gives the missing credential case below.
  store_connection("pa-1", "octo", "101", github_.origin());
  store_connection("pa-gw", "gw", "303", github_.origin(), pa::CredentialLocation::Gateway);
  store_connection("pa-plain", "plain", "505", "http://127.0.0.1:9");
  // The token is present so that the refusal comes from the plain HTTP origin and not from a
  // missing credential.
  put_token("pa-plain", "tok");
  // The messages are compared whole. A gateway connection gets the same answer as an unknown id,
  // because this discovery works with tokens held on the device.
  for (const Case& c :
       {Case{"pa-none", "VNT-OPERATION-0002", "unknown provider connection \"pa-none\""},
        Case{"pa-gw", "VNT-OPERATION-0002", "unknown provider connection \"pa-gw\""},
        Case{"pa-1", "VNT-PROVIDER-0002", "the local credential is missing"},
        Case{"pa-plain", "VNT-OPERATION-0002",
             "a provider base URL must use HTTPS; TLS verification cannot be disabled"}}) {
    SCOPED_TRACE(c.id);
    auto page = discover_repositories(service(), c.id, std::nullopt, 10);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().code, c.code);
    EXPECT_EQ(page.error().what_happened, c.text);
  }
  // "pa-1" and "pa-gw" have this server as their origin, so a request sent in spite of the refusal
  // would be recorded here.
  EXPECT_TRUE(github_.requests().empty());
}

}  // namespace
}  // namespace vnt::core::providers::testing
