// A cloud service as the core builds it, on a real app.db in a temporary folder, a credential
// broker over a scripted secret store in memory, the fake cloud, and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/cloud_server.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/folder_access.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/testing.h"

namespace vnt::cloud::testing {

using credentials::MemoryCredentialAccess;

// 2026-01-01T00:00:00Z, the fixture's "now".
inline constexpr std::uint64_t kNow = 1767225600;

// A stored session of user "u1" on device "d1" with the given refresh token.
broker::StoredSession stored_session(std::string refresh_token = "rt-1",
                                     std::optional<std::string> device = "d1",
                                     std::string user = "u1");

// Helper processes: this test program started again in a role (see "helper_process.h").
using ::vnt::testing::end_helper;
using ::vnt::testing::helper_role;
using ::vnt::testing::HelperProcess;

using credentials::FolderCredentialAccess;

class SessionTest : public ::testing::Test {
 public:
  SessionTest();

  // A CloudSync on the fixture's store, broker and fake cloud (one per call, sharing them).
  CloudSync make_cloud(CloudSyncOptions options) const;
  CloudSync& cloud() { return cloud_; }

  // SQL on app.db; a failure fails the test.
  void exec(const std::string& sql);
  // The first column of each row of `sql`, NULL as "NULL".
  std::vector<std::string> rows(const std::string& sql);
  // "value|source" of a "cloud" row, or "<no row>".
  std::string cloud_row(std::string_view key);
  void put_cloud_row(std::string_view key, std::string_view value, std::string_view source = "global");

  static broker::StoredSession session(std::string refresh_token = "rt-1",
                                       std::optional<std::string> device = "d1",
                                       std::string user = "u1") {
    return stored_session(std::move(refresh_token), std::move(device), std::move(user));
  }
  void store_session(const broker::StoredSession& stored);
  // The secret "cloud/session" as the secret store holds it.
  std::optional<std::string> session_secret() const;

  // A sign-in document of the service; expiries in seconds after kNow.
  static std::string grant_body(std::string_view user = "u1", std::string_view device = "d1",
                                std::string_view refresh_token = "rt-2",
                                std::uint64_t expires_in = 3600, std::uint64_t refresh_in = 86400);

  void set_now(std::uint64_t seconds) { *now_ = seconds; }

  // The bearer tokens of the requests of one method and path, in order, space-separated.
  std::string bearers(std::string_view method, std::string_view path) const;

  // Signed in as u1 on d1 with `session()` (token "st-rt-1"), its profile and account rows,
  // the session expiring `expires_in` seconds from now.
  void sign_in(std::int64_t expires_in = 3600);
  // Two provider connections held by the gateway for u1, one kept on this device, and a link
  // of the catalogued repository "r1" (which `seed_local_work` makes) to each: what a rejected
  // session must leave in place.
  void seed_gateway_connections();
  // Every row of provider_accounts, provider_connection_metadata and
  // repository_provider_links, as text.
  std::string provider_rows();

  // A catalogued repository, a journaled operation, a capsule and a flight event, and the
  // installation identity: the local work that losing a session must never take with it.
  void seed_local_work();
  // "repositories=1 operations=1 capsules=1 flight_events=1 installationId=…".
  std::string local_work();

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
  std::shared_ptr<MemoryCredentialAccess> secrets_ = std::make_shared<MemoryCredentialAccess>();
  std::shared_ptr<broker::CredentialBroker> broker_;
  fakes::CloudServer server_;
  std::shared_ptr<std::uint64_t> now_ = std::make_shared<std::uint64_t>(kNow);
  CloudSync cloud_;
};

}  // namespace vnt::cloud::testing
