/*
 * Derives secret-store entry names from provider connection ids and moves a token kept under the
 * older kind-and-login name to the connection's own name. The move happens inside
 * read_provider_connection, when the connection has no token yet, and only after provider_accounts
 * shows that one account can own the old entry. Storing and deleting a connection just check the
 * id, build the name and pass on to the broker's general calls.
 */
#include <cstdint>
#include <mutex>
#include <string>

#include "held_secrets.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt::broker {
namespace {

// The refusal text in provider_connection_entry spells out 128 as well, so the two must change
// together.
constexpr std::size_t kMaxConnectionIdLength = 128;

// '/' is left out, so an id cannot add a segment to the entry name: "a/b" is refused. Plain ranges
// keep the answer independent of the locale.
bool allowed_in_connection_id(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Every stage reports its failure under the same step text. No row counts as zero, though COUNT(*)
// without grouping yields exactly one row.
Result<std::int64_t> count_rows(store::Connection& db, std::string_view sql,
                                std::string_view step, auto... args) {
  VNT_TRY(store::Statement statement, store::with_step(db.prepare(sql), step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(args...), step));
  VNT_TRY(bool row, store::with_step(statement.step(), step));
  if (!row) return std::int64_t{0};
  return store::with_step(statement.column_int64(0), step);
}

struct AccountCounts {
  std::int64_t exact = 0;       // accounts with this id, kind and login
  std::int64_t same_login = 0;  // accounts with this kind and login, on any host
};

Result<AccountCounts> count_accounts(const store::AppStore& app_store, std::string_view id,
                                     std::string_view kind, std::string_view login) {
  // One guard covers both counts. It is released on return, so app.db is unlocked again before the
  // caller goes back to the secret store.
  VNT_TRY(store::AppDbGuard guard, store::lock_app_db(app_store));
  AccountCounts counts;
  VNT_TRY(counts.exact,
          count_rows(guard.connection(),
                     "SELECT COUNT(*) FROM provider_accounts WHERE id = ?1 AND kind = ?2 AND "
                     "login = ?3",
                     "cannot validate the provider account before credential migration", id,
                     kind, login));
  VNT_TRY(counts.same_login,
          count_rows(guard.connection(),
                     "SELECT COUNT(*) FROM provider_accounts WHERE kind = ?1 AND login = ?2",
                     "cannot check legacy provider credential ownership", kind, login));
  return counts;
}

}  // namespace

Result<std::string> CredentialBroker::provider_connection_entry(std::string_view connection_id) {
  // An empty id is refused here, as the loop below would accept it.
  bool valid = !connection_id.empty() && connection_id.size() <= kMaxConnectionIdLength;
  for (char c : connection_id) valid = valid && allowed_in_connection_id(c);
  if (!valid) {
    return invalid_request_error(
        "a provider connection id must contain only letters, numbers, '.', '_' or '-' and be at "
        "most 128 characters");
  }
  return "vantorel/provider/connection/" + std::string(connection_id);
}

// The name holds no host, so the same login on two hosts of one kind maps to one entry. This is
// why the migration counts same_login.
std::string CredentialBroker::legacy_provider_entry(ProviderKind kind, std::string_view login) {
  return "vantorel/provider/" + std::string(json::enum_text(kind)) + "/" + std::string(login);
}

Result<void> CredentialBroker::store_provider_connection(std::string_view connection_id,
                                                         std::string_view token) const {
  VNT_TRY(std::string name, provider_connection_entry(connection_id));
  return store(name, token);
}

Result<void> CredentialBroker::delete_provider_connection(std::string_view connection_id) const {
  VNT_TRY(std::string name, provider_connection_entry(connection_id));
  return delete_entry(name);
}

Result<std::optional<std::string>> CredentialBroker::read_legacy(std::string_view name) const {
  return os_store_->read(name);
}

Result<std::optional<std::string>> CredentialBroker::read_provider_connection(
    std::string_view connection_id, ProviderKind kind, std::string_view login) const {
  VNT_TRY(std::string name, provider_connection_entry(connection_id));
  // Held to the end, so a second read of the connection finds the token already moved.
  std::lock_guard lock(credential_lock_for(name));
  VNT_TRY(std::optional<std::string> token, os_store_->read(name));
  if (token) {
    // Registered before the token leaves this method, as is the legacy token further down.
    remember_secret(*token);
    return token;
  }
  mark_missing(name);

  const std::string_view kind_text = json::enum_text(kind);
  VNT_TRY(AccountCounts counts, count_accounts(store_, connection_id, kind_text, login));
  // Id, kind and login must all match one row. A known id with another login counts 0 and stops
  // here, before the legacy entry is read.
  if (counts.exact != 1) {
    return invalid_request_error(
        "the provider account does not match the credential identity being requested");
  }
  // The count includes the requested account, so 1 means it is the sole candidate. With "alice" on
  // two hosts of one kind, exact is 1 and same_login is 2, and the token stays where it is.
  if (counts.same_login != 1) {
    return git_operation_error("provider credential migration",
                               "the legacy credential matches more than one provider account; "
                               "reconnect the intended account so Vantorel does not guess which "
                               "host owns it");
  }

  const std::string legacy = legacy_provider_entry(kind, login);
  VNT_TRY(std::optional<std::string> legacy_token, read_legacy(legacy));
  if (!legacy_token) {
    mark_missing(legacy);
    // No token under either name is an answer, not an error.
    return std::optional<std::string>();
  }
  remember_secret(*legacy_token);
  // Write first, delete second: if the write fails, the token still exists under the legacy name.
  // If the delete fails, the caller gets that error, but the next read finds the token under the
  // new name. The lock on name is already held, hence the _unlocked calls.
  VNT_TRY_VOID(store_unlocked(name, *legacy_token));
  VNT_TRY_VOID(delete_unlocked(legacy));
  return legacy_token;
}

}  // namespace vnt::broker
