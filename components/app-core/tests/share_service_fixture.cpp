/*
 * Prepares app.db, starts a core against the fake cloud and signs it in. The rows go in before the
 * core starts, and the token follows through the credential store that test and core share. The
 * remaining functions supply canned documents and turn recorded requests into text.
 */
#include "share_service_fixture.h"

#include <utility>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::testing {

// External linkage comes from the extern declaration in the header, so that include has to stay.
const std::string kOperation =
    R"({"id":"op-1","orgId":"org-1","shareId":"share-1","kind":"revoke","state":"pending",)"
    R"("resultCode":null,"errorCode":null,"createdAt":"2026-01-01T00:00:00Z",)"
    R"("updatedAt":"2026-01-01T00:00:00Z","completedAt":null})";

// The user id and device id match the stored session; only the session token varies.
std::string grant(std::string_view token) {
  return R"({"user":{"id":"acct-1","email":"a@example.test","displayName":"A"},"sessionToken":")" +
         std::string(token) +
         R"(","refreshToken":"rt-2","expiresAt":"2099-01-01T00:00:00Z",)"
         R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})";
}

void ShareServiceTest::start_core(std::string_view session_expires_at) {
  seed(
      "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES "
      "('repo-1', 'hash-1', '{}', '2026-01-01T00:00:00Z');"
      "INSERT INTO settings (group_id, key, value, source) VALUES "
      "('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
      "('cloud', 'sessionExpiresAt', '" +
      std::string(session_expires_at) + "', 'global');");
  AppCoreOptions options;
  options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(server_.endpoint());
  options.cloud_transport = cloud::HttpCloudTransport::for_endpoint(*options.cloud_endpoint);
  options.credential_access = secrets_;
  start({}, std::move(options));
  // The core holds the same secrets_ object, so a token put there after the start is visible to
  // it.
  store_token("tok-1");
}

void ShareServiceTest::store_token(std::string token) {
  secrets_->put(broker::CLOUD_SESSION_ENTRY,
                broker::write_stored_session(
                    {std::move(token), "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
}

// Text in the order the fake recorded it.
std::vector<std::string> ShareServiceTest::sent() {
  std::vector<std::string> out;
  for (const fakes::RecordedRequest& request : server_.requests()) out.push_back(text_of(request));
  return out;
}

}  // namespace vnt::core::testing
