/*
 * Puts the cloud session tests into a known state and reads that state back as text. The
 * constructor opens a real app.db, lays a credential broker over an in-memory secret store and
 * gives both to a CloudSync whose clock and server the test controls. The seeding helpers write
 * straight to SQL or to the secret store, past the service under test, and the reading helpers
 * join columns into strings, so that one comparison covers a whole row. A signed-in state lives in
 * two places, the secret entry and the "cloud" settings rows, and sign_in fills both.
 */
#include "session_fixture.h"

#include <fstream>
#include <sstream>

#include "vantorel/crypto/crypto.h"

#include "vantorel/json/json.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::cloud::testing {
namespace {

// ADD_FAILURE instead of an ASSERT, which cannot be used in a function that returns a value. The
// empty store lets construction finish, so the test is reported as failed with the reason the open
// gave.
store::AppStore open_store(const std::filesystem::path& path) {
  auto opened = store::open_app_db(path);
  if (!opened) {
    ADD_FAILURE() << opened.error().what_happened;
    return {};
  }
  return *opened;
}

}  // namespace

// Members are built in the order the class declares them, not in the order written here.
// make_cloud reads store_, broker_, server_ and now_, so cloud_ has to stay declared after those
// four, and store_ after dir_.
SessionTest::SessionTest()
    : store_(open_store(dir_ / "app.db")),
      broker_(std::make_shared<broker::CredentialBroker>(
          store_, std::make_unique<broker::OsCredentialStore>(secrets_))),
      cloud_(make_cloud({})) {}

CloudSync SessionTest::make_cloud(CloudSyncOptions options) const {
  // The lambda holds its own share of the clock and not `this`, so a CloudSync keeps a valid clock
  // by itself, and one set_now moves the time of each service made here.
  std::shared_ptr<std::uint64_t> now = now_;
  // Replaces whatever clock the caller put into the options; the other options pass through as
  // given.
  options.now_utc = [now] { return unix_secs_to_utc_text(*now); };
  const CloudEndpoint endpoint = server_.endpoint();
  return CloudSync(store_, broker_, endpoint, HttpCloudTransport::for_endpoint(endpoint),
                   std::move(options));
}

// Takes a batch, so one call can hold several statements. An ASSERT that fails here returns from
// this helper only: the test is marked failed, but its body goes on after the call.
void SessionTest::exec(const std::string& sql) {
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto done = (*guard)->execute_batch(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

std::vector<std::string> SessionTest::rows(const std::string& sql) {
  return ::vnt::testing::sql_rows(store_, sql);
}

// The two selected columns come back joined by "|", so value "on" with source "policy" reads
// "on|policy". "<no row>" keeps a missing row apart from a row whose value is NULL.
std::string SessionTest::cloud_row(std::string_view key) {
  // Keys are the test's own literals.
  auto found = rows("SELECT value, source FROM settings WHERE group_id = 'cloud' AND key = '" +
                    std::string(key) + "'");
  return found.empty() ? "<no row>" : found.front();
}

// REPLACE puts in a new row, so the source of an earlier row is lost too, while CloudSync's own
// write_setting keeps it. The values are bound, so JSON text needs no quoting.
void SessionTest::put_cloud_row(std::string_view key, std::string_view value,
                                std::string_view source) {
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto done = (*guard)->execute(
      "INSERT OR REPLACE INTO settings (group_id, key, value, source) VALUES ('cloud', ?1, ?2, ?3)",
      key, value, source);
  ASSERT_TRUE(done) << done.error().message;
}

broker::StoredSession stored_session(std::string refresh_token, std::optional<std::string> device,
                                     std::string user) {
  // A braced list is evaluated from left to right, so the session token is built from
  // refresh_token before the next element moves it away. "rt-1" gives the session token "st-rt-1".
  return broker::StoredSession{"st-" + refresh_token, std::move(refresh_token), std::move(user),
                               std::move(device), "2026-02-01T00:00:00Z"};
}

// Bypasses the broker but uses its entry name and its text form, so that the broker can read the
// session back.
void SessionTest::store_session(const broker::StoredSession& stored) {
  secrets_->put(broker::CLOUD_SESSION_ENTRY, broker::write_stored_session(stored));
}

std::optional<std::string> SessionTest::session_secret() const {
  return secrets_->get(broker::CLOUD_SESSION_ENTRY);
}

// The session token follows from the refresh token as in stored_session. Expiries count from kNow
// and not from the test's clock, so set_now does not shift them: the defaults 3600 and 86400 give
// 2026-01-01T01:00:00Z and 2026-01-02T00:00:00Z.
std::string SessionTest::grant_body(std::string_view user, std::string_view device,
                                    std::string_view refresh_token, std::uint64_t expires_in,
                                    std::uint64_t refresh_in) {
  json::Value body = json::Value::object();
  json::Value person = json::Value::object();
  person.set("id", user);
  person.set("email", std::string(user) + "@example.com");
  person.set("displayName", "User " + std::string(user));
  body.set("user", std::move(person));
  body.set("sessionToken", "st-" + std::string(refresh_token));
  body.set("refreshToken", refresh_token);
  body.set("expiresAt", unix_secs_to_utc_text(kNow + expires_in));
  body.set("refreshExpiresAt", unix_secs_to_utc_text(kNow + refresh_in));
  body.set("deviceId", device);
  return body.dump();
}

// expires_in is signed so that a test can start with a session already over: -60 gives
// 2025-12-31T23:59:00Z. It counts from kNow, even after set_now.
void SessionTest::sign_in(std::int64_t expires_in) {
  store_session(session());
  put_cloud_row("profile", R"({"displayName":"","email":"u1@example.com","userId":"u1"})");
  put_cloud_row("sessionExpiresAt", unix_secs_to_utc_text(static_cast<std::uint64_t>(
                                        static_cast<std::int64_t>(kNow) + expires_in)));
  // The same time as in stored_session, so the row and the secret agree.
  put_cloud_row("refreshExpiresAt", "2026-02-01T00:00:00Z");
  put_cloud_row("deviceId", "d1");
}

std::string SessionTest::bearers(std::string_view method, std::string_view path) const {
  std::string out;
  // Cutting seven characters takes "Bearer " off, so "Bearer st-rt-1" adds "st-rt-1".
  for (const auto& sent : server_.requests(method, path))
    out += (out.empty() ? "" : " ") + sent.header("Authorization").value_or("none").substr(7);
  return out;
}

// The accounts and links are inserted without column lists, so their values must match those
// tables' columns in number and order. The gateway rows carry the product account 'u1', the local
// one NULL.
void SessionTest::seed_gateway_connections() {
  exec(R"(INSERT INTO provider_accounts VALUES
            ('gw-1', 'github', 'octo', 'Octo', NULL, NULL, '[]', 'connected', '[]'),
            ('gw-2', 'gitlab', 'lab', 'Lab', NULL, NULL, '[]', 'connected', '[]'),
            ('local-1', 'github', 'me', 'Me', NULL, NULL, '[]', 'connected', '[]');
          INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id,
            auth_method, credential_location, state, capabilities_json, created_at, updated_at,
            product_account_id)
          VALUES ('gw-1', 'github', 'https://github.com', '11', 'browser-oauth', 'gateway',
                  'connected', '{}', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z', 'u1'),
                 ('gw-2', 'gitlab', 'https://gitlab.com', '12', 'browser-oauth', 'gateway',
                  'connected', '{}', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z', 'u1'),
                 ('local-1', 'github', 'https://github.com', '13', 'personal-access-token',
                  'local-keychain', 'connected', '{}', '2026-01-01T00:00:00Z',
                  '2026-01-01T00:00:00Z', NULL);
          INSERT INTO repository_provider_links VALUES
            ('r1', 'origin', 'gw-1', '101', 'octo', 'app', NULL, '2026-01-01T00:00:00Z'),
            ('r1', 'mirror', 'gw-2', '102', 'lab', 'app', NULL, '2026-01-01T00:00:00Z');)");
}

// Each query has an ORDER BY, so two calls can be compared as plain strings. coalesce is needed
// because joining NULL with || makes the whole text NULL; the local row ends in "-" instead.
std::string SessionTest::provider_rows() {
  std::string out;
  for (const char* query :
       {"SELECT id || ' ' || kind || ' ' || state FROM provider_accounts ORDER BY id",
        "SELECT account_id || ' ' || credential_location || ' ' || state || ' ' || "
        "coalesce(product_account_id, '-') FROM provider_connection_metadata ORDER BY account_id",
        "SELECT repository_id || ' ' || remote_name || ' ' || connection_id || ' ' || "
        "provider_repository_id FROM repository_provider_links ORDER BY remote_name"})
    for (const std::string& row : rows(query)) out += row + "\n";
  return out;
}

// The repository goes in first because the other three rows carry its id 'r1'.
void SessionTest::seed_local_work() {
  exec(R"(INSERT INTO repositories VALUES ('r1', 'h1', '{}', '2026-01-01T00:00:00Z');
          INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level,
            preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json,
            started_at, validation_results_json, rollback_plan_json, status)
          VALUES ('op1', 'r1', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]',
            '2026-01-01T00:00:00Z', '[]', '{}', 'succeeded');
          INSERT INTO capsules (id, repository_id, type, label, created_at, created_by, size_bytes,
            checksum, domains_json, integrity)
          VALUES ('cap-1', 'r1', 'standard', 'l', '2026-01-01T00:00:00Z', 'user', 1, 'c', '[]', 'ok');
          INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator,
            attribution_confidence, type, title, ref_movements_json, before_state_hash,
            after_state_hash, restorable_domains_json)
          VALUES ('fe-1', 'r1', '2026-01-01T00:00:00Z', 'app', 'user', 'confirmed', 'operation',
            't', '[]', 'a', 'b', '[]');)");
  put_cloud_row("installationId", "9b2f4d6e-1c3a-4e5b-8f7a-0d9c8b7a6f5e");
}

// Compares counts, not contents, so a changed row goes unnoticed while a lost or added one shows.
// count(*) gives a row even for an empty table, so front() has something to return.
std::string SessionTest::local_work() {
  std::string out;
  for (const char* table : {"repositories", "operations", "capsules", "flight_events"})
    out += std::string(table) + "=" + rows(std::string("SELECT count(*) FROM ") + table).front() + " ";
  return out + "installationId=" + cloud_row("installationId");
}

}  // namespace vnt::cloud::testing
