// Writing a connection as the pair of its account row and metadata row, always together.
#include "vantorel/provider-adapters/provider-adapters.h"

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/text.h"

#include "store/statements.h"

namespace vnt::provider_adapters {
namespace {

// avatar_color is inserted as NULL and never updated: no write here knows it.
constexpr std::string_view kUpsertAccount =
    "INSERT INTO provider_accounts (id, kind, login, display_name, avatar_color, base_url, "
    "scopes_json, state, organizations_json)\n"
    "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8)\n"
    "ON CONFLICT (id) DO UPDATE SET kind = ?2, login = ?3, display_name = ?4, base_url = ?5, "
    "scopes_json = ?6, state = ?7, organizations_json = ?8";

// created_at keeps the value of the first write.
constexpr std::string_view kUpsertMetadata =
    "INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id, "
    "avatar_url, auth_method, credential_location, state, capabilities_json, expires_at, "
    "refresh_expires_at, last_tested_at, created_at, updated_at, product_account_id, "
    "github_app_repository_selection, github_app_suspended_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)\n"
    "ON CONFLICT (account_id) DO UPDATE SET kind = ?2, origin = ?3, provider_user_id = ?4, "
    "avatar_url = ?5, auth_method = ?6, credential_location = ?7, state = ?8, "
    "capabilities_json = ?9, expires_at = ?10, refresh_expires_at = ?11, last_tested_at = ?12, "
    "updated_at = ?14, product_account_id = ?15, github_app_repository_selection = ?16, "
    "github_app_suspended_at = ?17";

// Column 0 is the credential location and column 1 the owner; check_gateway_ownership reads them
// by these positions, so a change to the select list must be made there too.
constexpr std::string_view kOwnershipOf =
    "SELECT credential_location, product_account_id FROM provider_connection_metadata "
    "WHERE account_id = ?1";

// The test on ?4 lets a connection be written again under its own id. A stored NULL in a compared
// column matches nothing, as `=` with NULL is not true in SQL. One row is enough, because the
// refusal names a single holder.
constexpr std::string_view kIdentityHolder =
    "SELECT account_id FROM provider_connection_metadata WHERE kind = ?1 AND origin = ?2 AND "
    "provider_user_id = ?3 AND account_id <> ?4 LIMIT 1";

// Names the account table alone; rows that hang on an account go only by way of the schema's
// cascades. replace_connection and both delete methods run this same text, so a change here
// reaches all three.
constexpr std::string_view kDeleteAccount = "DELETE FROM provider_accounts WHERE id = ?1";

// Runs on the caller's connection and so inside the caller's transaction. The arguments follow the
// numbered parameters, not the column list: avatar_color takes a literal NULL, so the sixth
// column, base_url, is ?5 and receives c.origin. The connection's health is mapped to an account
// state first, because this table keeps its own state text.
Result<void> upsert_account(store::Connection& db, const ProviderConnection& c,
                            std::string_view step) {
  VNT_TRY(const int64_t changed,
          store::with_step(
              db.execute(kUpsertAccount, c.id, provider_kind_wire_text(c.kind), c.login,
                         c.display_name, c.origin, string_list_json(c.scopes),
                         provider_account_state_wire_text(account_state_for_connection_state(c.state)),
                         string_list_json(c.organizations)),
              step));
  (void)changed;
  return Ok{};
}

// On a conflict all columns except account_id and created_at are overwritten, product_account_id
// among them. The owner passed in therefore replaces the stored one, and passing none clears it; a
// caller that wants to keep an owner has to pass it again.
Result<void> upsert_metadata(store::Connection& db, const ProviderConnection& c,
                             const std::optional<std::string>& owner, std::string_view step) {
  // Both stay empty for a connection without an app installation and are still bound, so values
  // left by an earlier installation are overwritten instead of surviving the update.
  std::optional<std::string> selection;
  std::optional<std::string> suspended_at;
  if (c.app_installation) {
    selection = provider_repository_selection_wire_text(c.app_installation->repository_selection);
    suspended_at = c.app_installation->suspended_at;
  }
  // The arguments are bound by position, ?1 to ?17, and several neighbours are texts of the same
  // type, such as the three after capabilities. A swapped pair would compile and land in the wrong
  // columns.
  VNT_TRY(const int64_t changed,
          store::with_step(
              db.execute(kUpsertMetadata, c.id, provider_kind_wire_text(c.kind), c.origin,
                         c.provider_user_id, c.avatar_url,
                         provider_auth_method_wire_text(c.auth_method),
                         provider_credential_storage_wire_text(c.credential_location),
                         provider_connection_health_wire_text(c.state),
                         provider_capabilities_json(c.capabilities), c.expires_at,
                         c.refresh_expires_at, c.last_tested_at, c.created_at, c.updated_at,
                         owner, selection, suspended_at),
              step));
  (void)changed;
  return Ok{};
}

// A gateway write may only touch a gateway row that `owner` owns, or one nobody owns yet
// (left inert by the schema change that started recording owners), which it reclaims.
Result<void> check_gateway_ownership(store::Connection& db, const ProviderConnection& c,
                                     const std::optional<std::string>& owner) {
  constexpr std::string_view step = "cannot check gateway ownership";
  VNT_TRY(auto query, store::with_step(db.prepare(kOwnershipOf), step));
  VNT_TRY_VOID(store::with_step(query.bind(1, c.id), step));
  VNT_TRY(const bool found, store::with_step(query.step(), step));
  // An id without a metadata row is new, so there is no owner to respect and the write may go on.
  if (!found) return Ok{};
  VNT_TRY(const std::string location_text, store::with_step(query.column_text(0), step));
  VNT_TRY(const std::optional<std::string> stored_owner,
          store::with_step(query.column_optional_text(1), step));
  // A stored text that does not parse as a location ends the write here, before either row is
  // changed.
  VNT_TRY(const CredentialLocation location, parse_stored_credential_storage(location_text));
  // This has to come before the owner test. save_local_connection stores its rows without an
  // owner, so the next condition alone would take a device-owned row for an unclaimed gateway row
  // and let it be overwritten.
  if (location != CredentialLocation::Gateway)
    return invalid_request_error("this connection id belongs to a device-owned provider credential");
  // With a stored owner "a1", a caller passing "a1" goes on, while "a2" or no owner is refused.
  // With no stored owner any caller goes on, and the upsert that follows records the new one.
  if (stored_owner && (!owner || *owner != *stored_owner))
    return invalid_request_error("this gateway connection id belongs to a different product account");
  return Ok{};
}

// The only guard against two rows of one provider identity: exact texts, every stored row
// whatever its location or owner, the row itself excluded.
Result<void> check_identity_unclaimed(store::Connection& db, const ProviderConnection& c) {
  constexpr std::string_view step = "cannot check provider identity";
  VNT_TRY(auto query, store::with_step(db.prepare(kIdentityHolder), step));
  // The values are bound in the order ?1 to ?4 of kIdentityHolder, the connection's own id last
  // because it is the one to be excluded.
  VNT_TRY_VOID(store::with_step(
      query.bind_all(provider_kind_wire_text(c.kind), c.origin, c.provider_user_id, c.id), step));
  VNT_TRY(const bool found, store::with_step(query.step(), step));
  if (!found) return Ok{};
  // The holder's id is read only to be named in the refusal, so that the user can tell which
  // connection to reconnect.
  VNT_TRY(const std::string holder, store::with_step(query.column_text(0), step));
  return invalid_request_error("this provider identity is already connected as " + holder +
                               "; reconnect that connection instead");
}

}  // namespace

// Shared body of the gateway and local writes: lock, open the transaction, run the check for the
// mode, write both rows, commit. Any failure returns before commit(), so one row is not committed
// without the other.
Result<void> ProviderStore::write_connection(const ProviderConnection& connection,
                                             bool gateway_mode,
                                             const std::optional<std::string>& owner) const {
  // The guard is declared before the transaction and so destroyed after it: the lock is still held
  // while the transaction ends, on success and on early return alike.
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  store::Connection& db = guard.connection();
  // An immediate transaction takes the write lock at its start rather than at the first write. The
  // check below and the upserts thus see the same rows, with no other writer able to claim the id
  // or identity in between.
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate),
                                             "cannot start provider connection write"));
  // Just one check runs per write. Gateway rows are guarded by owner, local rows by provider
  // identity.
  if (gateway_mode) {
    VNT_TRY_VOID(check_gateway_ownership(db, connection, owner));
  } else {
    VNT_TRY_VOID(check_identity_unclaimed(db, connection));
  }
  // The account row is written before the metadata row that refers to it through account_id.
  VNT_TRY_VOID(upsert_account(db, connection, "cannot persist provider account"));
  // Outside gateway mode the owner is dropped whatever was passed, so a local row has no product
  // account.
  VNT_TRY_VOID(upsert_metadata(db, connection, gateway_mode ? owner : std::nullopt,
                               "cannot persist provider connection"));
  return store::with_step(transaction.commit(), "cannot commit provider connection");
}

// Both refusals come before the lock is taken, so a bad argument never touches the database.
Result<void> ProviderStore::reconcile_gateway_connection(const ProviderConnection& connection,
                                                         std::string_view product_account_id) const {
  if (connection.credential_location != CredentialLocation::Gateway)
    return invalid_request_error("gateway reconciliation cannot persist a local credential");
  // Trimming serves only this test for a blank id. The id goes on as given and is compared exactly
  // with the stored owner, so surrounding spaces would make it a different account.
  if (text::trim_unicode_whitespace(product_account_id).empty())
    return invalid_request_error("gateway reconciliation requires the signed-in product account id");
  return write_connection(connection, true, std::string(product_account_id));
}

// Mirror of reconcile_gateway_connection: a gateway credential is turned away because this path
// has no owner to record for it.
Result<void> ProviderStore::save_local_connection(const ProviderConnection& connection) const {
  if (connection.credential_location == CredentialLocation::Gateway)
    return invalid_request_error("a gateway connection must be stored with its product account owner");
  return write_connection(connection, false, std::nullopt);
}

// Writes the new pair, moves the repository links to it and then deletes the old account, all in
// one transaction, so a failure at any step does not commit a half-done replacement.
Result<void> ProviderStore::replace_connection(std::string_view old_id,
                                               const ProviderConnection& connection,
                                               std::string_view product_account_id) const {
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  store::Connection& db = guard.connection();
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate),
                                             "cannot start connection replace"));
  // The new account has to exist before the links are pointed at it below, since links depend on
  // an account row.
  VNT_TRY_VOID(upsert_account(db, connection, "cannot insert replacement account"));
  VNT_TRY_VOID(upsert_metadata(db, connection, std::string(product_account_id),
                               "cannot insert replacement connection metadata"));
  // With equal ids the upserts have already updated the row in place. Without this test, replacing
  // "c1" by "c1" would delete the very row just written.
  if (connection.id != old_id) {
    // Links move first: deleting the old account row would otherwise cascade them away.
    VNT_TRY(const int64_t moved,
            store::with_step(db.execute("UPDATE repository_provider_links SET connection_id = ?1 "
                                        "WHERE connection_id = ?2",
                                        connection.id, old_id),
                             "cannot migrate repository links"));
    VNT_TRY(const int64_t removed, store::with_step(db.execute(kDeleteAccount, old_id),
                                                    "cannot remove old connection"));
    (void)moved;
    (void)removed;
  }
  return store::with_step(transaction.commit(), "cannot commit connection replace");
}

// Keeps the two state columns in step by updating them in one transaction. An unknown id changes
// no row in either table and still succeeds.
Result<void> ProviderStore::set_connection_state(std::string_view id, ConnectionState state,
                                                 const std::optional<std::string>& tested_at) const {
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  store::Connection& db = guard.connection();
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate),
                                             "cannot start provider state write"));
  // COALESCE keeps the stored test time when tested_at is empty: stored T1 with no argument stays
  // T1, with T2 it becomes T2. updated_at moves in both cases.
  VNT_TRY(const int64_t connection_rows,
          store::with_step(db.execute("UPDATE provider_connection_metadata SET state = ?2, "
                                      "last_tested_at = COALESCE(?3, last_tested_at), "
                                      "updated_at = ?4 WHERE account_id = ?1",
                                      id, provider_connection_health_wire_text(state), tested_at,
                                      now_utc_text()),
                           "cannot update provider connection state"));
  // Uses the same mapping as upsert_account, so a state set here equals the one a full write of
  // the connection would store.
  VNT_TRY(const int64_t account_rows,
          store::with_step(
              db.execute("UPDATE provider_accounts SET state = ?2 WHERE id = ?1", id,
                         provider_account_state_wire_text(account_state_for_connection_state(state))),
              "cannot update provider account state"));
  (void)connection_rows;
  (void)account_rows;
  return store::with_step(transaction.commit(), "cannot commit provider state");
}

// Changes the account row alone; the state in the metadata row stays as it was. The next
// write_connection or set_connection_state for this id overwrites the value with the one derived
// from the connection's health.
Result<void> ProviderStore::set_account_state(std::string_view id,
                                              ProviderAccountState state) const {
  return detail::run_one(app_store_, "UPDATE provider_accounts SET state = ?2 WHERE id = ?1",
                 "cannot update account state", id, provider_account_state_wire_text(state));
}

// A single statement needs no explicit transaction, so this goes through run_one.
Result<void> ProviderStore::delete_account(std::string_view id) const {
  return detail::run_one(app_store_, kDeleteAccount, "cannot delete account", id);
}

// Has the same effect as delete_account; only the step text reported on failure differs.
Result<void> ProviderStore::delete_connection(std::string_view id) const {
  return detail::run_one(app_store_, kDeleteAccount, "cannot delete provider connection", id);
}

}  // namespace vnt::provider_adapters
