// Changes that write both the keyring and app.db: the intent is written to app.db before the
// keyring is touched and cleared in the transaction that finishes the app.db side, so that a
// start after a kill finds every change caught between the two and can finish or undo it.
#include <string>
#include <vector>

#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::broker {
namespace {

// Made where it is first needed, like the other tables that belong to no migration. One
// B-tree (no rowid): a change writes one page more, not two.
constexpr std::string_view kCreateIntents =
    "CREATE TABLE IF NOT EXISTS credential_intents (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  kind TEXT NOT NULL,\n"
    "  entry TEXT NOT NULL,\n"
    "  secret_check TEXT,\n"
    "  payload_json TEXT NOT NULL,\n"
    "  created_at TEXT NOT NULL,\n"
    "  seq INTEGER NOT NULL\n"
    ") WITHOUT ROWID";

bool no_intents_table(const store::DbError& error) {
  return error.message.find("no such table: credential_intents") != std::string::npos;
}

// A salted digest, so the row says whether the keyring holds this secret without the secret
// being recoverable from it or comparable across rows.
std::string secret_check(std::string_view intent_id, std::string_view secret) {
  return crypto::sha256_hex(std::string(intent_id) + ":" + std::string(secret));
}

}  // namespace

Result<KeyringIntent> CredentialBroker::record_intent(std::string_view kind,
                                                      std::string_view entry,
                                                      std::optional<std::string_view> secret,
                                                      std::string_view payload) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  KeyringIntent intent;
  VNT_TRY_VOID(store::without_commit_sync(
      guard.connection(), "cannot record the credential change", [&]() -> Result<void> {
        VNT_TRY(intent, record_intent_on(guard.connection(), kind, entry, secret, payload));
        return Ok{};
      }));
  return intent;
}

Result<KeyringIntent> CredentialBroker::record_intent_on(store::Connection& db,
                                                         std::string_view kind,
                                                         std::string_view entry,
                                                         std::optional<std::string_view> secret,
                                                         std::string_view payload) {
  KeyringIntent intent{"ki-" + crypto::uuid_v4(), std::string(kind), std::string(entry),
                       !secret.has_value(), std::string(payload)};
  std::optional<std::string> check;
  if (secret) check = secret_check(intent.id, *secret);
  constexpr std::string_view step = "cannot record the credential change";
  auto insert = [&] {
    return db.execute(
        "INSERT INTO credential_intents (id, kind, entry, secret_check, payload_json, "
        "created_at, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "(SELECT COALESCE(MAX(seq), 0) + 1 FROM credential_intents))",
        intent.id, intent.kind, intent.entry, check, intent.payload, now_utc_text());
  };
  auto inserted = insert();
  if (!inserted && no_intents_table(inserted.error())) {
    VNT_TRY_VOID(store::with_step(db.execute_batch(kCreateIntents), step));
    inserted = insert();
  }
  VNT_TRY_VOID(store::with_step(std::move(inserted), step));
  intent.secret_check = std::move(check);
  return intent;
}

Result<void> CredentialBroker::clear_intent(store::Connection& db, std::string_view id) {
  auto deleted = db.execute("DELETE FROM credential_intents WHERE id = ?1", id);
  if (!deleted && no_intents_table(deleted.error())) return Ok{};
  VNT_TRY_VOID(store::with_step(std::move(deleted), "cannot clear the credential change"));
  return Ok{};
}

Result<void> CredentialBroker::clear_intent(std::string_view id) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  // An intent that comes back after a power cut is finished again, to the same end.
  return store::without_commit_sync(guard.connection(), "cannot clear the credential change",
                                    [&] { return clear_intent(guard.connection(), id); });
}

Result<std::vector<KeyringIntent>> CredentialBroker::intents(std::string_view kind_prefix) const {
  constexpr std::string_view step = "cannot read the unfinished credential changes";
  VNT_TRY(auto guard, store::lock_app_db(store_));
  auto prepared = guard->prepare(
      "SELECT id, kind, entry, secret_check, payload_json FROM credential_intents\n"
      " WHERE substr(kind, 1, length(?1)) = ?1 ORDER BY seq");
  std::vector<KeyringIntent> found;
  if (!prepared && no_intents_table(prepared.error())) return found;
  VNT_TRY(auto statement, store::with_step(std::move(prepared), step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(kind_prefix), step));
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    if (!has_row) return found;
    KeyringIntent intent;
    VNT_TRY(intent.id, store::with_step(statement.column_text(0), step));
    VNT_TRY(intent.kind, store::with_step(statement.column_text(1), step));
    VNT_TRY(intent.entry, store::with_step(statement.column_text(2), step));
    VNT_TRY(intent.secret_check, store::with_step(statement.column_optional_text(3), step));
    VNT_TRY(intent.payload, store::with_step(statement.column_text(4), step));
    intent.removes = !intent.secret_check.has_value();
    found.push_back(std::move(intent));
  }
}

Result<bool> CredentialBroker::intent_applied(const KeyringIntent& intent) const {
  VNT_TRY(std::optional<std::string> held, read(intent.entry));
  if (intent.removes) return !held.has_value();
  return held && intent.secret_check && secret_check(intent.id, *held) == *intent.secret_check;
}

}  // namespace vnt::broker
