// Migrations that copy or change rows of older databases.
#include <regex>

#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::exec;
using testing::open_at_version;
using testing::rows;
using ::vnt::testing::TempDir;

// On failure this records the error and returns an empty store, so the calling test carries on.
AppStore migrate_to_current(const std::filesystem::path& path) {
  auto store = open_app_db(path);
  EXPECT_OK(store);
  return store ? *store : AppStore{};
}

// Only the columns the backfill cases vary are parameters; an absent repository is stored as NULL.
// A failed ASSERT leaves this helper, not the test that called it.
void insert_operation(const AppStore& store, const char* id, std::optional<std::string> repository,
                      const char* type, const std::string& parameters, const char* started_at) {
  auto guard = lock_app_db(store);
  ASSERT_OK(guard);
  auto inserted = guard->connection().execute(
      "INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level, "
      "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
      "started_at, validation_results_json, rollback_plan_json, status) "
      "VALUES (?1, ?2, ?3, 'i', 'user', 'ui', 'low', '[]', ?4, '[]', '[]', ?5, '[]', '{}', 'succeeded')",
      id, repository, type, parameters, started_at);
  ASSERT_TRUE(inserted) << id << ": " << inserted.error().message;
}

// request("same") gives {"requestId":"same"}. The id is not escaped, so it must hold no quote or
// backslash.
std::string request(std::string_view id) { return R"({"requestId":")" + std::string(id) + R"("})"; }

// Starts from version 11 and expects one reservation for each pair of repository and request id,
// held by the operation that started first, with the smaller operation id breaking a tie.
TEST(Backfill, CommitRequestReservationsKeepTheOldestOperation) {
  TempDir dir;
  const auto path = dir / "app.db";
  // The longest id that still gets a reservation; the 129-character one below gets none.
  const std::string longest(128, 'a');
  {
    // The inner scope drops the old store before the same file is opened again for migration.
    AppStore old = open_at_version(path, 11);
    // A reservation that an earlier build already wrote for one operation.
    exec(old,
         "CREATE TABLE commit_request_reservations (repository_id TEXT NOT NULL, request_id TEXT NOT NULL, "
         "operation_id TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL, PRIMARY KEY (repository_id, request_id), "
         "FOREIGN KEY (operation_id) REFERENCES operations (id) ON DELETE CASCADE)");
    // The operation's parameters say later-id but its reservation says pre. The result must keep
    // the pre row and add none for later-id, since operation_id is unique.
    insert_operation(old, "op-pre", "r1", "commit", request("later-id"), "2024-01-01T00:00:00Z");
    exec(old, "INSERT INTO commit_request_reservations VALUES ('r1', 'pre', 'op-pre', 'then')");

    // op-b goes in first but op-a started a day earlier, so op-a winning shows that the start time
    // decides and not insertion order.
    insert_operation(old, "op-b", "r1", "commit", request("same"), "2024-01-02T00:00:00Z");
    insert_operation(old, "op-a", "r1", "commit", request("same"), "2024-01-01T00:00:00Z");
    // Both start at the same moment, and op-d is inserted first; op-c is expected because its id
    // sorts lower.
    insert_operation(old, "op-d", "r1", "amend", request("tie"), "2024-01-03T00:00:00Z");
    insert_operation(old, "op-c", "r1", "amend", request("tie"), "2024-01-03T00:00:00Z");
    // The same request id in another repository does not compete with r1's and gets a row of its
    // own.
    insert_operation(old, "op-r2", "r2", "commit", request("same"), "2024-01-05T00:00:00Z");
    insert_operation(old, "op-longest", "r1", "commit", request(longest), "2024-01-06T00:00:00Z");
    // Covers the accepted characters in one id: upper and lower case letters, digits, underscore
    // and hyphen.
    insert_operation(old, "op-chars", "r1", "commit", request("Az09_-"), "2024-01-06T00:00:00Z");

    // Each entry breaks one condition: an operation type other than commit or amend, no
    // repository, parameters that are not a JSON object with a text requestId, or an id that is
    // empty, too long or holds a character outside the accepted set. None may appear in the
    // result.
    struct Skipped {
      const char* id;
      std::optional<std::string> repository;
      const char* type;
      std::string parameters;
    } skipped[] = {
        {"op-push", "r1", "push", request("push-id")},
        {"op-no-repo", std::nullopt, "commit", request("no-repo")},
        {"op-not-json", "r1", "commit", R"({"requestId":"x")"},
        {"op-array", "r1", "commit", "[1]"},
        {"op-missing", "r1", "commit", R"({"other":"x"})"},
        {"op-number", "r1", "commit", R"({"requestId":5})"},
        {"op-empty", "r1", "commit", request("")},
        {"op-too-long", "r1", "commit", request(std::string(129, 'a'))},
        {"op-blank", "r1", "commit", request("a b")},
        {"op-dot", "r1", "commit", request("a.b")},
        {"op-slash", "r1", "commit", request("a/b")},
        {"op-accent", "r1", "commit", request("caf\xc3\xa9")},
    };
    for (const Skipped& s : skipped)
      insert_operation(old, s.id, s.repository, s.type, s.parameters, "2024-01-01T00:00:00Z");
  }
  AppStore store = migrate_to_current(path);
  // Comparing the full table also proves the skipped operations left nothing. The time is the
  // operation's started_at, except for the earlier row, which keeps its 'then'. Rows sort
  // bytewise, so Az09_- comes before the run of a's.
  EXPECT_EQ(rows(store, "SELECT repository_id, request_id, operation_id, created_at "
                        "FROM commit_request_reservations ORDER BY repository_id, request_id"),
            (std::vector<std::string>{
                "r1|Az09_-|op-chars|2024-01-06T00:00:00Z",
                "r1|" + longest + "|op-longest|2024-01-06T00:00:00Z",
                "r1|pre|op-pre|then",
                "r1|same|op-a|2024-01-01T00:00:00Z",
                "r1|tie|op-c|2024-01-03T00:00:00Z",
                "r2|same|op-r2|2024-01-05T00:00:00Z",
            }));
}

// Starts from version 14 with accounts only and expects one metadata row for each, its origin
// taken from the base URL, its user id from the login and its state carried over.
TEST(Backfill, ProviderConnectionsFromExistingAccounts) {
  TempDir dir;
  const auto path = dir / "app.db";
  {
    AppStore old = open_at_version(path, 14);
    // The base URLs test trimming: both slashes after gitlab.example.com go, while /api/ loses
    // only its last slash and keeps the path. The GitLab and GitHub accounts without a URL get
    // their public site as origin.
    exec(old,
         "INSERT INTO provider_accounts (id, kind, login, display_name, base_url, scopes_json, state, organizations_json) VALUES "
         "('gl-self', 'gitlab', 'ann', 'Ann', 'https://gitlab.example.com//', '[]', 'connected', '[]'),"
         "('gl-public', 'gitlab', 'bob', 'Bob', NULL, '[]', 'expired', '[]'),"
         "('gh-public', 'github', 'cat', 'Cat', NULL, '[]', 'connected', '[]'),"
         "('gh-server', 'github', 'dan', 'Dan', 'https://github.example.com/api/', '[]', 'connected', '[]'),"
         "('bb', 'bitbucket', 'eve', 'Eve', NULL, '[]', 'connected', '[]')");
  }
  AppStore store = migrate_to_current(path);
  // Capabilities are compared as stored text, so key order and spacing matter. GitLab has merge
  // requests and pipelines where the other kinds have pull requests and checks; write is false for
  // both.
  const std::string gitlab =
      R"({"repositoryDiscovery":true,"pullRequests":false,"mergeRequests":true,"reviews":true,"comments":true,"checks":false,"pipelines":true,"write":false})";
  const std::string other =
      R"({"repositoryDiscovery":true,"pullRequests":true,"mergeRequests":false,"reviews":true,"comments":true,"checks":true,"pipelines":false,"write":false})";
  // The four columns between provider_user_id and state: no avatar, the same auth method and
  // credential location for every account, and the separator that follows.
  const std::string unset = "|NULL|browser-oauth|local-keychain|";
  EXPECT_EQ(rows(store, "SELECT account_id, kind, origin, provider_user_id, avatar_url, auth_method, "
                        "credential_location, state, capabilities_json, expires_at, refresh_expires_at, "
                        "last_tested_at, product_account_id, github_app_repository_selection, "
                        "github_app_suspended_at FROM provider_connection_metadata ORDER BY account_id"),
            (std::vector<std::string>{
                "bb|bitbucket|https://github.com|eve" + unset + "connected|" + other + "|NULL|NULL|NULL|NULL|NULL|NULL",
                "gh-public|github|https://github.com|cat" + unset + "connected|" + other + "|NULL|NULL|NULL|NULL|NULL|NULL",
                "gh-server|github|https://github.example.com/api|dan" + unset + "connected|" + other + "|NULL|NULL|NULL|NULL|NULL|NULL",
                "gl-public|gitlab|https://gitlab.com|bob" + unset + "expired|" + gitlab + "|NULL|NULL|NULL|NULL|NULL|NULL",
                "gl-self|gitlab|https://gitlab.example.com|ann" + unset + "connected|" + gitlab + "|NULL|NULL|NULL|NULL|NULL|NULL",
            }));
  // Milliseconds here, unlike the whole seconds written elsewhere.
  const std::regex stamps(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)\|\1)");
  // The back-reference in the pattern also requires updated_at to equal created_at, without fixing
  // the time itself.
  for (const std::string& row : rows(store, "SELECT created_at, updated_at FROM provider_connection_metadata"))
    EXPECT_TRUE(std::regex_match(row, stamps)) << row;
}

// Starts from version 15, where metadata rows can already exist, and expects only the connection
// whose credentials sit with the gateway to lose its connected state.
TEST(Backfill, GatewayConnectionsBecomeInert) {
  TempDir dir;
  const auto path = dir / "app.db";
  {
    AppStore old = open_at_version(path, 15);
    // Apart from their names, the two accounts differ only in credential_location, so any
    // difference in the result comes from that column.
    exec(old,
         "INSERT INTO provider_accounts (id, kind, login, display_name, scopes_json, state, organizations_json) VALUES "
         "('via-gateway', 'github', 'a', 'A', '[]', 'connected', '[]'),"
         "('on-device', 'github', 'b', 'B', '[]', 'connected', '[]');"
         "INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id, auth_method, "
         "credential_location, state, capabilities_json, created_at, updated_at) VALUES "
         "('via-gateway', 'github', 'https://github.com', 'a', 'browser-oauth', 'gateway', 'connected', '{}', 't', 't'),"
         "('on-device', 'github', 'https://github.com', 'b', 'browser-oauth', 'local-keychain', 'connected', '{}', 't', 't')");
  }
  AppStore store = migrate_to_current(path);
  // The join reads the state from both tables, because the migration must change them together:
  // reconnect-required in the metadata and expired on the account. The on-device row acts as the
  // control and stays connected in both.
  EXPECT_EQ(rows(store, "SELECT m.account_id, m.state, a.state, m.product_account_id "
                        "FROM provider_connection_metadata m JOIN provider_accounts a ON a.id = m.account_id "
                        "ORDER BY m.account_id"),
            (std::vector<std::string>{"on-device|connected|connected|NULL",
                                      "via-gateway|reconnect-required|expired|NULL"}));
}

}  // namespace
}  // namespace vnt::store
