/*
 * Builds a complete provider service for one test and gives the tests ways to fill, break and
 * inspect what lies beneath it. The constructor opens a database in a temporary directory and puts
 * the broker over the in-memory secret store, then hands the service both, together with a
 * transport, endpoints, clock and environment that the harness controls. Since service, broker and
 * helpers share that one database and secret store, a row or token placed by a helper is what the
 * service finds. Tests usually arrange data first, take a snapshot, inject a failure, call the
 * service and compare snapshots.
 */
#include "provider_service_fixture.h"

#include <utility>

#include "vantorel/provider-adapters/provider-adapters.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::core::providers::testing {

fakes::ProviderReply json_reply(std::string body, int status) {
  return fakes::ProviderReply{.status = status, .body = std::move(body)};
}

// Texts are pasted in without JSON escaping, so a login must hold no quote or backslash. The id is
// written as a bare number and the name is derived: ("octo", 101) gives "id":101 and "Name octo".
std::string github_user(std::string_view login, uint64_t id) {
  return R"({"login":")" + std::string(login) + R"(","id":)" + std::to_string(id) +
         R"(,"name":"Name )" + std::string(login) + R"(","avatar_url":"https://avatars/)" +
         std::string(login) + "\"}";
}

std::string gitlab_user(std::string_view username, uint64_t id) {
  return R"({"username":")" + std::string(username) + R"(","id":)" + std::to_string(id) +
         R"(,"name":"Name )" + std::string(username) + "\"}";
}

std::vector<std::string> request_lines(const fakes::ProviderServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
  return out;
}

// The lookup passed in finds no name, so settings of the machine running the tests do not
// influence the options. The CA file is set afterwards, because without it the certificates of the
// loopback servers would fail verification.
std::shared_ptr<http::HttpTransport> test_ca_transport() {
  http::CurlOptions options = pa::provider_transport_options(
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  options.ca_file = fakes::loopback_certificates().ca_file();
  return http::make_curl_transport(std::move(options));
}

ProviderHarness::ProviderHarness() {
  auto opened = store::open_app_db(dir_ / "app.db");
  EXPECT_OK(opened);
  app_store_ = *opened;
  // The broker's store wraps the same `access_` object the harness keeps, which is why answers
  // scripted there affect the broker's calls and token_of sees what the broker wrote.
  broker_ = std::make_shared<broker::CredentialBroker>(
      app_store_, std::make_unique<broker::OsCredentialStore>(access_));
  // Clock and environment are lambdas over `this`: they read `now_` and `environment_` at the time
  // of each call, so a test can change either after construction. It also means a harness must
  // stay at its address while the service lives.
  ProviderWorld world{
      .transport = test_ca_transport(),
      .public_endpoints = pa::PublicEndpoints{.github_web = github_.origin(),
                                              .github_api = github_.origin(),
                                              .gitlab_web = gitlab_.origin()},
      .clock = [this] { return now_; },
      .environment = [this](const std::string& name) -> std::optional<std::string> {
        auto found = environment_.find(name);
        if (found == environment_.end()) return std::nullopt;
        return found->second;
      }};
  // `service_` is the last member declared and so the first destroyed, while the clock and
  // environment its lambdas refer to still exist.
  service_ = std::make_unique<ProviderService>(ProviderStores::clones_of(app_store_), broker_,
                                               default_github_client, default_gitlab_client,
                                               std::move(world));
}

void ProviderHarness::serve_github_user(std::string_view login, uint64_t id,
                                            std::string orgs) {
  github_.serve("GET", "/user", json_reply(github_user(login, id)));
  github_.serve("GET", "/user/orgs", json_reply(std::move(orgs)));
}

void ProviderHarness::serve_gitlab_user(fakes::ProviderServer& server,
                                            std::string_view installation_path,
                                            std::string_view username,
                                            uint64_t id, std::string groups) {
  // An empty path gives "/api/v4/user", and "/gitlab" gives "/gitlab/api/v4/user". The path must
  // come without a trailing slash.
  const std::string api = std::string(installation_path) + "/api/v4";
  server.serve("GET", api + "/user", json_reply(gitlab_user(username, id)));
  server.serve("GET", api + "/groups", json_reply(std::move(groups)));
}

pa::ProviderConnection ProviderHarness::connect_github(std::string_view login, uint64_t id,
                                                           std::string_view token) {
  serve_github_user(login, id);
  auto connected = connect_token(service(), {.kind = ProviderKind::Github,
                                             .token = std::string(token)});
  EXPECT_OK(connected);
  // A failed connect is recorded but does not stop the test, so the caller then gets a default
  // record instead of a dereferenced error.
  return connected ? *connected : pa::ProviderConnection{};
}

pa::ProviderConnection ProviderHarness::store_connection(std::string id, std::string login,
                                                             std::string provider_user_id,
                                                             std::string origin,
                                                             pa::CredentialLocation location) {
  // One day before the harness clock, 2027-01-14T08:00:00Z at the start value, so times kept from
  // this record can be told apart from times a later call writes.
  const std::string now = unix_secs_to_utc_text(now_ - 86400);
  pa::ProviderIdentity identity{provider_user_id, login, "Name " + login, std::nullopt};
  auto record = local_connection_record(std::move(id), ProviderKind::Github, std::move(origin),
                                        identity, pa::AuthMethod::PersonalAccessToken, {}, now,
                                        now);
  record.credential_location = location;
  // Gateway connections enter the store through a different call, which also takes the gateway's
  // name "prod-1". LocalKeychainWithGateway takes the local path, as LocalKeychain does.
  auto saved = location == pa::CredentialLocation::Gateway
                   ? pa::ProviderStore(app_store_).reconcile_gateway_connection(record, "prod-1")
                   : pa::ProviderStore(app_store_).save_local_connection(record);
  EXPECT_OK(saved);
  return record;
}

void ProviderHarness::legacy_account(std::string_view id, std::string_view login,
                                         std::string_view base_url) {
  sql("INSERT INTO provider_accounts (id, kind, login, display_name, base_url, scopes_json, "
      "state, organizations_json) VALUES ('" + std::string(id) + "', 'github', '" +
      std::string(login) + "', 'Legacy', '" + std::string(base_url) +
      "', '[]', 'connected', '[]')");
}

// Looks straight into the in-memory store instead of asking the broker. The prefix has to equal
// the name under which the broker files connection tokens, or each lookup would find nothing.
std::optional<std::string> ProviderHarness::token_of(std::string_view connection_id) const {
  return access_->get("vantorel/provider/connection/" + std::string(connection_id));
}

void ProviderHarness::put_token(std::string_view connection_id, std::string_view token) {
  ASSERT_TRUE(done(broker_->store_provider_connection(connection_id, token)));
}

// An assertion failing here leaves only this helper; the calling test runs on with the failure
// recorded. The database lock is held until the helper returns.
void ProviderHarness::sql(std::string_view batch) {
  auto guard = store::lock_app_db(app_store_);
  ASSERT_OK(guard);
  auto ran = guard->connection().execute_batch(batch);
  ASSERT_TRUE(ran) << batch << ": " << ran.error().message;
}

std::vector<std::string> ProviderHarness::rows(std::string_view query) {
  return ::vnt::testing::sql_rows(app_store_, query);
}

// Two snapshots are equal only if rows and secrets both are. Each query text is added ahead of its
// rows, so a row cannot pass for one of another table, and the ordering keeps the result
// independent of insertion order. Secrets appear with their values, so a token overwritten and not
// restored shows up.
std::vector<std::string> ProviderHarness::world_state() {
  std::vector<std::string> all;
  for (const char* query :
       {"SELECT * FROM provider_accounts ORDER BY id",
        "SELECT * FROM provider_connection_metadata ORDER BY account_id",
        "SELECT * FROM repository_provider_links ORDER BY 1, 2",
        "SELECT id, kind, label, state FROM credential_entries ORDER BY id"}) {
    all.push_back(query);
    for (std::string& row : rows(query)) all.push_back(std::move(row));
  }
  for (const auto& [name, secret] : access_->entries()) all.push_back(name + "=" + secret);
  return all;
}

// The trigger stays for the life of the database, and a second call with the same pair fails
// because the name is taken. RAISE(ABORT) makes the statement fail with a message such as
// "injected refuse_INSERT_provider_accounts"; tests search for "injected" to know the error is
// theirs.
void ProviderHarness::refuse(std::string_view event, std::string_view table) {
  const std::string name = "refuse_" + std::string(event) + "_" + std::string(table);
  sql("CREATE TRIGGER " + name + " BEFORE " + std::string(event) + " ON " + std::string(table) +
      " BEGIN SELECT RAISE(ABORT, 'injected " + name + "'); END;");
}

// Writing to provider_accounts stays possible, so a save that touches both tables fails midway and
// has to roll back what it did to the accounts.
void ProviderHarness::refuse_connection_rows() {
  refuse("INSERT", "provider_connection_metadata");
  refuse("UPDATE", "provider_connection_metadata");
}

// The times are fixed to the text of kStartSecs and do not follow `now_`. `login` is not moved
// because it is used twice, as itself and in the display name.
pa::ProviderConnection github_record(std::string id, std::string login, std::string user_id,
                                     std::string origin) {
  pa::ProviderIdentity identity{std::move(user_id), login, "Name " + login, std::nullopt};
  return local_connection_record(std::move(id), ProviderKind::Github, std::move(origin),
                                 identity, pa::AuthMethod::PersonalAccessToken, {"acme"},
                                 "2027-01-15T08:00:00Z", "2027-01-15T08:00:00Z");
}

void ProviderHarness::add_repository(std::string_view id) {
  // The id doubles as the canonical hash, so repositories with different ids differ in both
  // columns.
  sql("INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" +
      std::string(id) + "', '" + std::string(id) + "', '{}', '2026-01-01T00:00:00Z')");
}

}  // namespace vnt::core::providers::testing
