// Reading accounts and connections back: order, decoding, the first bad row, visibility and
// the rows older schemas left.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "provider_fixture.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::provider_adapters {
namespace {

using testing::ProviderStoreTest;
using testing::sample_connection;

// Keeps the order of the listing, so a test may compare order as well as content.
std::vector<std::string> ids_of(const std::vector<ProviderConnection>& connections) {
  std::vector<std::string> ids;
  for (const ProviderConnection& c : connections) ids.push_back(c.id);
  return ids;
}

// A lookup has two layers: the result says whether the query worked, the optional inside it
// whether a row was found. An unknown id is therefore a success that holds nothing, and the tests
// check the first layer before they dereference to the second.
TEST_F(ProviderStoreTest, AnEmptyDatabaseHasEmptyListsAndAbsentLookups) {
  auto accounts = store_.list_accounts();
  ASSERT_OK(accounts);
  EXPECT_TRUE(accounts->empty());
  auto connections = store_.list_connections();
  ASSERT_OK(connections);
  EXPECT_TRUE(connections->empty());
  auto account = store_.account_by_id("pa-1");
  ASSERT_OK(account);
  EXPECT_FALSE(*account);
  auto by_id = store_.connection_by_id("pa-1");
  ASSERT_OK(by_id);
  EXPECT_FALSE(*by_id);
  auto for_account = store_.connection_for_account("pa-1", std::string("A"));
  ASSERT_OK(for_account);
  EXPECT_FALSE(*for_account);
}

// "Bob" tells the two orders apart. By bytes a capital B comes before a small a, so Bob leads the
// accounts; with case ignored Bob falls between alice and carol in the connections.
TEST_F(ProviderStoreTest, AccountsAreOrderedByteWiseAndConnectionsIgnoringCase) {
  for (const char* login : {"carol", "alice", "Bob"})
    ASSERT_DONE(store_.save_local_connection(sample_connection(std::string("id-") + login, login)));
  // Another origin and another provider user id make this a second identity with the same login,
  // and both listings below must show two rows for alice.
  ProviderConnection second_alice = sample_connection("id-alice-2", "alice");
  second_alice.origin = "https://A.example";
  second_alice.provider_user_id = "other";
  ASSERT_DONE(store_.save_local_connection(second_alice));

  auto accounts = store_.list_accounts();
  ASSERT_OK(accounts);
  std::vector<std::string> logins;
  for (const ProviderAccount& a : *accounts) logins.push_back(a.login);
  EXPECT_EQ(logins, (std::vector<std::string>{"Bob", "alice", "alice", "carol"}));

  // No product account is given, yet the rows appear because sample_connection() places
  // credentials in the local keychain by default. Gateway rows would be left out of this listing.
  auto connections = store_.connections_for_account(std::nullopt);
  ASSERT_OK(connections);
  // "https://A.example" sorts before "https://github.com" once lowered.
  EXPECT_EQ(ids_of(*connections),
            (std::vector<std::string>{"id-alice-2", "id-alice", "id-Bob", "id-carol"}));
}

TEST_F(ProviderStoreTest, AConnectionReadsBackAsItWasWritten) {
  // Filled with values unlike those of a plain sample, so that a column that was not written or
  // was read from the wrong place shows up in the comparison.
  ProviderConnection full = sample_connection("pa-full", "octo");
  full.kind = ProviderKind::AzureDevops;
  full.avatar_url = "https://avatars/octo";
  full.auth_method = AuthMethod::BrowserOauth;
  full.app_installation = AppInstallation{RepositorySelection::Selected, "2026-02-01T00:00:00Z"};
  full.state = ConnectionState::InsufficientScope;
  // The flags run in the order of the stored JSON, from repositoryDiscovery to write. Alternating
  // values expose a swap of neighbours, except for the last two, which are both true.
  full.capabilities = ProviderCapabilities{true, false, true, false, true, false, true, true};
  full.scopes = {};
  full.organizations = {"a", "b"};
  full.expires_at = "2026-03-01T00:00:00Z";
  full.refresh_expires_at = "2026-04-01T00:00:00Z";
  full.last_tested_at = "2026-01-15T00:00:00Z";
  full.updated_at = "2026-01-16T00:00:00Z";
  ASSERT_DONE(store_.save_local_connection(full));
  // A gateway connection is stored with the product account that owns it, here "prod-1", while the
  // local save above records no owner. The listing must return both cases, an owner and none.
  ProviderConnection bare = sample_connection("pa-bare", "zed", CredentialLocation::Gateway);
  bare.kind = ProviderKind::Bitbucket;
  ASSERT_DONE(store_.reconcile_gateway_connection(bare, "prod-1"));

  auto listed = store_.list_connections();
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0], (StoredProviderConnection{full, std::nullopt}));
  EXPECT_EQ((*listed)[1], (StoredProviderConnection{bare, std::string("prod-1")}));

  auto account = store_.account_by_id("pa-full");
  ASSERT_OK(account);
  ASSERT_TRUE(*account);
  // The account record has fewer states than the connection: InsufficientScope is kept as it is in
  // the metadata and appears here as Expired. The connection's origin is repeated as the account's
  // URL.
  EXPECT_EQ(**account, (ProviderAccount{"pa-full", ProviderKind::AzureDevops, "octo",
                                        "Name of octo", std::nullopt,
                                        std::string("https://github.com"), {},
                                        ProviderAccountState::Expired, {"a", "b"}}));
  // Reads the columns with plain SQL, past the store's decoding, to pin the text on disk. Empty
  // scopes are stored as [], and the capabilities under their camel case names; rows() joins the
  // columns with a bar.
  EXPECT_EQ(rows("SELECT scopes_json, organizations_json, capabilities_json, a.state "
                 "FROM provider_accounts a JOIN provider_connection_metadata m "
                 "ON m.account_id = a.id WHERE a.id = 'pa-full'"),
            (std::vector<std::string>{
                R"([]|["a","b"]|{"repositoryDiscovery":true,"pullRequests":false,)"
                R"("mergeRequests":true,"reviews":false,"comments":true,"checks":false,)"
                R"("pipelines":true,"write":true}|expired)"}));

  // A suspension time without a selection is no installation.
  sql("UPDATE provider_connection_metadata SET github_app_repository_selection = NULL "
      "WHERE account_id = 'pa-full'");
  // Just the selection was cleared, so the suspension time is still in the row. The reader decides
  // by the selection and returns no installation.
  auto without = store_.connection_by_id("pa-full");
  ASSERT_OK(without);
  ASSERT_TRUE(*without);
  EXPECT_FALSE((*without)->app_installation);
}

TEST_F(ProviderStoreTest, TheFirstBadRowFailsTheWholeListingInTheDecodeOrder) {
  struct Case {
    const char* name;
    const char* damage;
    bool accounts;  // the account listing fails, else the connection listing
    std::string error;
  };
  // Cases that damage two columns settle the order of decoding: with kind 'GitHub' and scopes '{}'
  // the error is about the kind. Enumeration columns are decoded as quoted JSON strings, so GitHub
  // with its two quotes ends at column 8. Scopes and organizations are shared by both listings,
  // and the wording, "corrupt scopes" or "corrupt provider scopes", tells which one failed. The
  // selection case turns SQLite's check constraints off around its update, because the schema
  // would otherwise reject the value.
  const std::vector<Case> cases = {
      {"account kind", "UPDATE provider_accounts SET kind = 'GitHub', scopes_json = '{}'", true,
       "corrupt enum value \"GitHub\": unknown variant `GitHub`, expected one of `github`, "
       "`gitlab`, `bitbucket`, `azure-devops` at line 1 column 8"},
      {"account scopes before state",
       "UPDATE provider_accounts SET scopes_json = '{}', state = 'bad'", true,
       "corrupt scopes: invalid type: map, expected a sequence at line 1 column 0"},
      {"account state", "UPDATE provider_accounts SET state = 'reconnect-required'", true,
       "corrupt enum value \"reconnect-required\": unknown variant `reconnect-required`, "
       "expected one of `connected`, `expired`, `revoked`, `pending` at line 1 column 20"},
      {"account organizations", "UPDATE provider_accounts SET organizations_json = '[1]'", true,
       "corrupt organizations: invalid type: integer `1`, expected a string at line 1 column 2"},
      {"account column type", "UPDATE provider_accounts SET display_name = x'41'", true,
       "bad account row: column 3 (display_name) holds a blob, not a text"},
      {"installation selection before kind",
       "PRAGMA ignore_check_constraints = ON; "
       "UPDATE provider_connection_metadata SET github_app_repository_selection = 'All', "
       "kind = 'x'; PRAGMA ignore_check_constraints = OFF", false,
       "corrupt enum value \"All\": unknown variant `All`, expected `all` or `selected` at line 1 "
       "column 5"},
      {"kind before auth method",
       "UPDATE provider_connection_metadata SET kind = 'x'; "
       "UPDATE provider_connection_metadata SET auth_method = 'pat'", false,
       "corrupt enum value \"x\": unknown variant `x`, expected one of `github`, `gitlab`, "
       "`bitbucket`, `azure-devops` at line 1 column 3"},
      {"auth method", "UPDATE provider_connection_metadata SET auth_method = 'pat'", false,
       "corrupt enum value \"pat\": unknown variant `pat`, expected `browser-oauth` or "
       "`personal-access-token` at line 1 column 5"},
      {"credential location before scopes",
       "UPDATE provider_connection_metadata SET credential_location = 'cloud'; "
       "UPDATE provider_accounts SET scopes_json = 'x'", false,
       "corrupt enum value \"cloud\": unknown variant `cloud`, expected one of `gateway`, "
       "`local-keychain`, `local-keychain-with-gateway` at line 1 column 7"},
      {"connection scopes", "UPDATE provider_accounts SET scopes_json = '[\"a\",]'", false,
       "corrupt provider scopes: trailing comma at line 1 column 6"},
      {"connection state with an underscore",
       "UPDATE provider_connection_metadata SET state = 'reconnect_required'", false,
       "corrupt enum value \"reconnect_required\": unknown variant `reconnect_required`, "
       "expected one of `connected`, `pending`, `reconnect-required`, `expired`, `revoked`, "
       "`insufficient-scope`, `sso-required`, `unreachable`, `tls-error` at line 1 column 20"},
      {"capabilities without write",
       "UPDATE provider_connection_metadata SET capabilities_json = '{\"repositoryDiscovery\":"
       "true,\"pullRequests\":true,\"mergeRequests\":true,\"reviews\":true,\"comments\":true,"
       "\"checks\":true,\"pipelines\":true}'",
       false, "corrupt provider capabilities: missing field `write` at line 1 column 131"},
      {"connection organizations", "UPDATE provider_accounts SET organizations_json = 'null'",
       false,
       "corrupt provider organizations: invalid type: null, expected a sequence at line 1 "
       "column 4"},
      {"connection column type", "UPDATE provider_connection_metadata SET origin = x'41'", false,
       "bad provider connection row: column 2 (origin) holds a blob, not a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from three newly saved rows, so that the error reported comes from its own
    // damage and not from that of the case before.
    sql("DELETE FROM provider_accounts");
    for (const char* login : {"ann", "ben", "cy"})
      ASSERT_DONE(store_.save_local_connection(sample_connection(std::string("id-") + login, login)));
    // Written straight into the tables, since the store takes typed values and could not produce
    // such texts. The updates have no WHERE clause and hit all three rows; one error for the whole
    // listing is expected, not a shortened list.
    sql(c.damage);
    auto accounts = store_.list_accounts();
    auto connections = store_.list_connections();
    if (c.accounts) {
      ASSERT_FALSE(accounts);
      // The code is the same for every kind of corrupt row. What tells the cases apart is the text
      // in what_happened.
      EXPECT_EQ(accounts.error().code, "VNT-STORE-0001");
      EXPECT_EQ(accounts.error().what_happened, c.error);
    } else {
      ASSERT_FALSE(connections);
      EXPECT_EQ(connections.error().code, "VNT-STORE-0001");
      EXPECT_EQ(connections.error().what_happened, c.error);
      // The lookups list first, so they fail alike instead of hiding the bad row.
      auto by_id = store_.connection_by_id("id-ann");
      ASSERT_FALSE(by_id);
      EXPECT_EQ(by_id.error().what_happened, c.error);
    }
  }
}

// A gateway connection is seen by its owner alone, and without an owner by nobody. A local one is
// seen by everyone, whatever its owner. One held in both places is hidden only from a product
// account other than its owner: B does not see both-a, but a viewer without an account does.
TEST_F(ProviderStoreTest, WhoMaySeeAConnectionDependsOnItsLocationAndOwner) {
  struct Row {
    const char* id;
    CredentialLocation location;
    std::optional<std::string> owner;
  };
  const std::vector<Row> stored = {
      {"gw-a", CredentialLocation::Gateway, "A"},
      {"gw-none", CredentialLocation::Gateway, std::nullopt},
      {"local-a", CredentialLocation::LocalKeychain, "A"},
      {"local-none", CredentialLocation::LocalKeychain, std::nullopt},
      {"both-a", CredentialLocation::LocalKeychainWithGateway, "A"},
      {"both-none", CredentialLocation::LocalKeychainWithGateway, std::nullopt},
  };
  for (const Row& row : stored) {
    // The id serves as login too, which gives each row its own provider user id, such as uid-gw-a,
    // and keeps the six rows separate accounts.
    ProviderConnection c = sample_connection(row.id, row.id, row.location);
    // ASSERT_DONE expands to a single do-while statement, so the if and the else pair up without
    // braces.
    if (row.owner)
      ASSERT_DONE(store_.replace_connection(row.id, c, *row.owner));
    else
      ASSERT_DONE(store_.write_connection(c, false, std::nullopt));
  }
  struct Viewer {
    std::optional<std::string> product_account;
    std::set<std::string> visible;
  };
  const std::vector<Viewer> viewers = {
      {std::nullopt, {"local-a", "local-none", "both-a", "both-none"}},
      {"A", {"gw-a", "local-a", "local-none", "both-a", "both-none"}},
      {"B", {"local-a", "local-none", "both-none"}},
      // Owners are compared byte for byte.
      {"a", {"local-a", "local-none", "both-none"}},
  };
  for (const Viewer& viewer : viewers) {
    const std::string who = viewer.product_account.value_or("nobody");
    auto visible = store_.connections_for_account(viewer.product_account);
    ASSERT_OK(visible);
    const std::vector<std::string> ids = ids_of(*visible);
    // Compared as sets, because visibility and not order is the subject here.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), viewer.visible) << who;
    for (const Row& row : stored) {
      auto one = store_.connection_for_account(row.id, viewer.product_account);
      ASSERT_OK(one);
      // The lookup of a single row must apply the same rule as the listing; otherwise a connection
      // missing from the list could still be fetched by its id.
      EXPECT_EQ(one->has_value(), viewer.visible.count(row.id) == 1) << who << " " << row.id;
    }
  }
  for (const Row& row : stored) {
    auto device = store_.connection_by_id(row.id);
    ASSERT_OK(device);
    // This lookup takes no viewer and goes by location alone: local rows are found whoever owns
    // them, gateway rows are not found even when they have an owner.
    EXPECT_EQ(device->has_value(), row.location != CredentialLocation::Gateway) << row.id;
  }
}

// Rows of databases made before connection metadata, owners and installations were kept.
TEST_F(ProviderStoreTest, RowsCarriedOverBySchemaChangesReadAsBackfilled) {
  const auto path = dir_ / "old.db";
  {
    // The connection lives only inside this block, so it is gone before open_app_db() opens the
    // same file below.
    auto opened = store::Connection::open(path);
    ASSERT_TRUE(opened) << opened.error().message;
    // As the store keeps it, so that the migrations can be applied a batch at a time.
    auto ledger = opened->execute_batch(
        "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "applied_at TEXT NOT NULL)");
    ASSERT_TRUE(ledger) << ledger.error().message;
    // Stops after fourteen migrations so that the next three rows are inserted while an account
    // has no connection metadata yet.
    ASSERT_DONE(store::apply_migration_batch(
        *opened, std::span<const store::Migration>(store::APP_DB_MIGRATIONS).first(14)));
    auto inserted = opened->execute_batch(
        "INSERT INTO provider_accounts (id, kind, login, display_name, base_url, scopes_json, "
        "state, organizations_json) VALUES "
        "('pa-ghe', 'github', 'Ann', 'Ann A', 'https://ghe.example//', '[\"repo\"]', 'connected', '[]'),"
        "('pa-gl', 'gitlab', 'ben', 'Ben', NULL, '[]', 'expired', '[\"grp\"]'),"
        "('pa-bb', 'bitbucket', 'cy', 'Cy', NULL, '[]', 'pending', '[]')");
    ASSERT_TRUE(inserted) << inserted.error().message;
    // Applies the fifteenth migration over the rows just inserted. It has to run before the next
    // insert, which names the metadata table.
    ASSERT_DONE(store::apply_migration_batch(
        *opened, std::span<const store::Migration>(store::APP_DB_MIGRATIONS).subspan(14, 1)));
    // A gateway connection cached before its owner was recorded.
    auto gateway = opened->execute_batch(
        "INSERT INTO provider_accounts VALUES ('pa-gw', 'github', 'dee', 'Dee', NULL, "
        "'https://github.com', '[]', 'connected', '[]');"
        "INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id, "
        "auth_method, credential_location, state, capabilities_json, created_at, updated_at) "
        "VALUES ('pa-gw', 'github', 'https://github.com', '77', 'browser-oauth', 'gateway', "
        "'connected', '{\"repositoryDiscovery\":true,\"pullRequests\":true,\"mergeRequests\":"
        "false,\"reviews\":true,\"comments\":true,\"checks\":true,\"pipelines\":false,"
        "\"write\":false}', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    ASSERT_TRUE(gateway) << gateway.error().message;
  }
  // Opening the database applies the migrations still outstanding. The gateway row was inserted as
  // connected, and the checks below find it waiting for a reconnect.
  auto migrated = store::open_app_db(path);
  ASSERT_OK(migrated);
  const ProviderStore old(*migrated);

  auto stored = old.list_connections();
  ASSERT_OK(stored);
  ASSERT_EQ(stored->size(), 4u);
  // Accepts times with exactly three digits after the second, as in 2025-01-01T00:00:00.000Z. A
  // time in whole seconds, like those inserted by hand for pa-gw, does not match.
  const std::regex with_millis(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  // In field order, github_like has discovery, pull requests, reviews, comments and checks;
  // gitlab_like has merge requests and pipelines in place of pull requests and checks. Neither is
  // granted write.
  const ProviderCapabilities github_like{true, true, false, true, true, true, false, false};
  const ProviderCapabilities gitlab_like{true, false, true, true, true, false, true, false};
  struct Expected {
    const char* id;
    const char* origin;
    const char* user_id;
    ConnectionState state;
    ProviderCapabilities capabilities;
  };
  const std::vector<Expected> expected = {
      {"pa-ghe", "https://ghe.example", "Ann", ConnectionState::Connected, github_like},
      {"pa-gl", "https://gitlab.com", "ben", ConnectionState::Expired, gitlab_like},
      {"pa-bb", "https://github.com", "cy", ConnectionState::Pending, github_like},
      {"pa-gw", "https://github.com", "77", ConnectionState::ReconnectRequired, github_like},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const StoredProviderConnection& s = (*stored)[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(s.connection.id, e.id);
    EXPECT_EQ(s.connection.origin, e.origin);
    EXPECT_EQ(s.connection.provider_user_id, e.user_id);
    EXPECT_EQ(s.connection.state, e.state);
    EXPECT_EQ(s.connection.capabilities, e.capabilities);
    EXPECT_FALSE(s.connection.app_installation);
    EXPECT_FALSE(s.product_account_id);
    // pa-gw was inserted with metadata of its own, a gateway location and times without
    // milliseconds, so the checks on backfilled values do not apply to it.
    if (std::string_view(e.id) == "pa-gw") continue;
    EXPECT_EQ(s.connection.auth_method, AuthMethod::BrowserOauth);
    EXPECT_EQ(s.connection.credential_location, CredentialLocation::LocalKeychain);
    EXPECT_TRUE(std::regex_match(s.connection.created_at, with_millis)) << s.connection.created_at;
    // Both times are filled with one and the same value, so a carried over row does not look as if
    // it had been changed since.
    EXPECT_EQ(s.connection.updated_at, s.connection.created_at);
  }
  auto gateway_account = old.account_by_id("pa-gw");
  ASSERT_OK(gateway_account);
  ASSERT_TRUE(*gateway_account);
  // An account has no state for a pending reconnect, so it reads as Expired beside the
  // connection's ReconnectRequired.
  EXPECT_EQ((*gateway_account)->state, ProviderAccountState::Expired);

  // The ownerless gateway row is nobody's until a gateway answer reclaims it.
  for (const char* who : {"A", "B"}) {
    auto seen = old.connection_for_account("pa-gw", std::string(who));
    ASSERT_OK(seen);
    EXPECT_FALSE(*seen) << who;
  }
  // Index 3 is pa-gw, as checked in the loop above. The copy keeps its id, origin and user id, so
  // the store can match it to the existing row.
  ProviderConnection reclaimed = (*stored)[3].connection;
  reclaimed.state = ConnectionState::Connected;
  // Reconciling records "A" as the owner. From then on the rule for gateway rows applies: A finds
  // the connection, and B still gets an empty answer rather than an error.
  ASSERT_DONE(old.reconcile_gateway_connection(reclaimed, "A"));
  auto seen_by_a = old.connection_for_account("pa-gw", std::string("A"));
  ASSERT_OK(seen_by_a);
  EXPECT_TRUE(*seen_by_a);
  auto seen_by_b = old.connection_for_account("pa-gw", std::string("B"));
  ASSERT_OK(seen_by_b);
  EXPECT_FALSE(*seen_by_b);
}

}  // namespace
}  // namespace vnt::provider_adapters
