/*
 * Gives provider tests a fresh database, ready-made records and direct SQL access. SetUp opens the
 * database and builds the provider store on the same handle, so what a test writes through the
 * store is visible to the SQL helpers and the other way round. The SQL helpers therefore need
 * SetUp to have run, whereas the record builders touch no database.
 */
#include "provider_fixture.h"

#include "vantorel/testing/sql_rows.h"

namespace vnt::provider_adapters::testing {

// User id, display name and organization derive from the login: one gives uid-one, Name of one and
// org-one. Two connections with different logins thus differ in all of these.
ProviderConnection sample_connection(std::string_view id, std::string_view login,
                                     CredentialLocation location) {
  ProviderConnection c;
  c.id = std::string(id);
  c.kind = ProviderKind::Github;
  c.origin = "https://github.com";
  c.provider_user_id = "uid-" + std::string(login);
  c.login = std::string(login);
  c.display_name = "Name of " + std::string(login);
  c.auth_method = AuthMethod::PersonalAccessToken;
  c.credential_location = location;
  c.scopes = {"repo", "read:org"};
  c.state = ConnectionState::Connected;
  c.capabilities.repository_discovery = true;
  c.capabilities.pull_requests = true;
  c.organizations = {"org-" + std::string(login)};
  c.created_at = "2026-01-01T00:00:00Z";
  c.updated_at = "2026-01-01T00:00:00Z";
  return c;
}

void ProviderStoreTest::SetUp() {
  auto opened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  // Set before the store is built from it; if opening failed, neither member is assigned.
  app_store_ = *opened;
  store_ = ProviderStore(app_store_);
}

void ProviderStoreTest::sql(std::string_view batch) {
  auto guard = store::lock_app_db(app_store_);
  ASSERT_OK(guard);
  auto ran = guard->connection().execute_batch(batch);
  ASSERT_TRUE(ran) << batch << ": " << ran.error().message;
}

std::vector<std::string> ProviderStoreTest::rows(std::string_view query) {
  return ::vnt::testing::sql_rows(app_store_, query);
}

// A snapshot of three tables for before-and-after comparison. Fixed sort orders make equal
// contents give equal lists, and each query text precedes its rows, so a row cannot pass for one
// of another table.
std::vector<std::string> ProviderStoreTest::provider_rows() {
  std::vector<std::string> all;
  for (const char* query : {"SELECT * FROM provider_accounts ORDER BY id",
                            "SELECT * FROM provider_connection_metadata ORDER BY account_id",
                            "SELECT * FROM repository_provider_links ORDER BY 1, 2"}) {
    all.push_back(query);
    for (std::string& row : rows(query)) all.push_back(std::move(row));
  }
  return all;
}

void ProviderStoreTest::add_repository(std::string_view id) {
  auto guard = store::lock_app_db(app_store_);
  ASSERT_OK(guard);
  // ?1 is used twice, so the id also serves as the hash and different ids get different hashes.
  auto added = guard->connection().execute(
      "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES (?1, ?1, '{}', "
      "'2026-01-01T00:00:00Z')",
      id);
  ASSERT_TRUE(added) << added.error().message;
}

// Fills a record without storing it and leaves the web address unset.
RepositoryProviderLink ProviderStoreTest::link_of(std::string_view repository,
                                                  std::string_view remote,
                                                  std::string_view connection,
                                                  std::string_view linked_at) {
  RepositoryProviderLink link;
  link.repository_id = std::string(repository);
  link.remote_name = std::string(remote);
  link.connection_id = std::string(connection);
  link.provider_repository_id = "prid-" + std::string(remote);
  link.namespace_ = "owner";
  link.name = "project";
  link.linked_at = std::string(linked_at);
  return link;
}

}  // namespace vnt::provider_adapters::testing
