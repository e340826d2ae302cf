// The provider tables of app.db: accounts and their connection metadata, repository links
// and the response cache. A ProviderStore is a copy of the AppStore handle and nothing more;
// every call takes the database lock for its whole duration (never across a provider or Git
// call) and releases it before returning, so any thread may call it.
//
// Errors: database and stored-document failures are store_error (VNT-STORE-0001) whose text
// names the step ("cannot list provider accounts: …", "corrupt scopes: …", "corrupt enum
// value "x": …"); refused writes are invalid_request_error (VNT-OPERATION-0002); an error of
// the lock is returned as it is. A lookup that finds nothing is an absent result, never an
// error. A write that fails leaves every row it touches as it was before the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/provider-adapters/model.h"

namespace vnt::provider_adapters {

class ProviderStore {
 public:
  explicit ProviderStore(store::AppStore app_store) : app_store_(std::move(app_store)) {}

  // ---- Accounts and connections: reads --------------------------------------------------

  // Every account row, ordered by login byte for byte, whoever owns the connection. The first
  // row that cannot be read or decoded fails the whole listing ("bad account row: …",
  // "corrupt scopes: …", "corrupt enum value …", "corrupt organizations: …").
  Result<std::vector<ProviderAccount>> list_accounts() const;
  Result<std::optional<ProviderAccount>> account_by_id(std::string_view id) const;

  // Every connection with its owner, ordered by ASCII-lowercased login, then origin. The
  // first bad row fails the listing ("bad provider connection row: …", "corrupt provider
  // scopes: …", "corrupt provider capabilities: …", "corrupt provider organizations: …",
  // "corrupt enum value …").
  Result<std::vector<StoredProviderConnection>> list_connections() const;

  // The connections the signed-in product account (none when nobody is signed in) may see,
  // in listing order: a local-keychain connection always; a gateway connection only when its
  // row's owner equals `product_account_id` byte for byte; a local-keychain-with-gateway one
  // unless both are given and differ.
  Result<std::vector<ProviderConnection>> connections_for_account(
      const std::optional<std::string>& product_account_id) const;
  Result<std::optional<ProviderConnection>> connection_for_account(
      std::string_view id, const std::optional<std::string>& product_account_id) const;
  // A connection held on this device: gateway connections are never returned.
  Result<std::optional<ProviderConnection>> connection_by_id(std::string_view id) const;

  // ---- Accounts and connections: writes --------------------------------------------------

  // Writes both rows of `connection` in one transaction: avatar_color and created_at keep
  // their first values. Gateway mode refuses an id stored as a device-held connection ("this
  // connection id belongs to a device-owned provider credential") or owned by another product
  // account than `owner` ("this gateway connection id belongs to a different product
  // account") and reclaims a row without owner. Local mode refuses a kind, origin and provider
  // user id that another stored connection has ("this provider identity is already connected
  // as {id}; reconnect that connection instead") and clears any owner. Callers use the two
  // operations below, which also check the credential location.
  Result<void> write_connection(const ProviderConnection& connection, bool gateway_mode,
                                const std::optional<std::string>& owner) const;
  // A connection the cloud gateway reported for the signed-in product account. Refused:
  // a connection whose credential is not at the gateway, a blank product account id.
  Result<void> reconcile_gateway_connection(const ProviderConnection& connection,
                                            std::string_view product_account_id) const;
  // A connection whose credential this device holds. Refused: a gateway connection.
  Result<void> save_local_connection(const ProviderConnection& connection) const;
  // Writes `connection` owned by `product_account_id` and, when its id differs from `old_id`,
  // moves the repository links of `old_id` to it and deletes `old_id`'s rows; all or nothing.
  // No ownership or identity check is made.
  Result<void> replace_connection(std::string_view old_id, const ProviderConnection& connection,
                                  std::string_view product_account_id) const;
  // Sets the connection state (and the account state derived from it) with updated_at now;
  // an absent `tested_at` keeps the last test time.
  Result<void> set_connection_state(std::string_view id, ConnectionState state,
                                    const std::optional<std::string>& tested_at) const;
  // The account row's state alone.
  Result<void> set_account_state(std::string_view id, ProviderAccountState state) const;
  // Both delete the account row; its metadata row and every repository link that names the
  // connection go with it. Unknown ids change nothing and succeed, as do the updates above.
  Result<void> delete_account(std::string_view id) const;
  Result<void> delete_connection(std::string_view id) const;

  // ---- Repository links ------------------------------------------------------------------

  // Every link of the repository, ordered by remote name byte for byte, whatever connection
  // it names; filtering by visible connections is the caller's.
  Result<std::vector<RepositoryProviderLink>> repository_links(
      std::string_view repository_id) const;
  // One link per (repository, remote): a second link replaces the first. A repository or
  // connection that does not exist is refused by the database ("cannot link provider
  // repository: …"). `linked_at` is the caller's.
  Result<void> upsert_repository_link(const RepositoryProviderLink& link) const;
  // Removing a link that does not exist succeeds.
  Result<void> unlink_repository(std::string_view repository_id,
                                 std::string_view remote_name) const;

  // ---- Response cache ------------------------------------------------------------------

  // The entry under `cache_key`, however old.
  Result<std::optional<CachedProviderResponse>> cached_response(std::string_view cache_key) const;
  // Replaces the whole entry (an absent etag clears a stored one); cached_at is now.
  Result<void> store_cached_response(std::string_view cache_key,
                                     const std::optional<std::string>& etag,
                                     std::string_view payload_json) const;

  const store::AppStore& app_store() const { return app_store_; }

  // Deletes the response cache of every connection owned by the product account
  // `account_id` (it signed out), on the caller's locked connection inside its transaction.
  // The connections themselves, their links and their tokens stay. "cannot clear the
  // provider cache: {}".
  static Result<void> clear_account_cache(store::Connection& db, std::string_view account_id);

 private:
  store::AppStore app_store_;
};

}  // namespace vnt::provider_adapters
