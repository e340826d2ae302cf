/*
 * Reads, writes and clears rows of the settings table, which are addressed by group and key. The
 * CloudSync methods take the app database lock for themselves, while cloud_setting_snapshot works
 * on a connection its caller supplies. Database failures come back as errors that carry the step
 * that failed.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {

Result<std::optional<std::string>> CloudSync::read_setting(std::string_view group,
                                                           std::string_view key) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  constexpr std::string_view step = "cannot read setting";
  VNT_TRY(auto statement,
          store::with_step(
              guard->prepare("SELECT value FROM settings WHERE group_id = ?1 AND key = ?2"), step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(group, key), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  // No row is a normal result and not an error: refresh_due takes it as due, and installation_id
  // makes a new identity.
  if (!has_row) return std::optional<std::string>();
  return store::with_step(statement.column_optional_text(0), step);
}

Result<void> CloudSync::write_setting(std::string_view group, std::string_view key,
                                      std::optional<std::string_view> value) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  // No value means delete the row, and deleting an absent row succeeds. An empty string is a value
  // and is stored.
  if (!value) {
    VNT_TRY_VOID(store::with_step(
        guard->execute("DELETE FROM settings WHERE group_id = ?1 AND key = ?2", group, key),
        "cannot reset setting"));
    return Ok{};
  }
  // Only a new row gets the source 'global'; an existing row has its value replaced and keeps its
  // source. ON CONFLICT needs a unique index or primary key on (group_id, key).
  VNT_TRY_VOID(store::with_step(guard->execute("INSERT INTO settings (group_id, key, value, source) "
                                               "VALUES (?1, ?2, ?3, 'global')\n"
                                               "                     ON CONFLICT (group_id, key) "
                                               "DO UPDATE SET value = ?3",
                                               group, key, *value),
                                "cannot write setting"));
  return Ok{};
}

Result<void> CloudSync::clear_cloud_account_settings() const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  // One transaction covers the deletes, and the commit is reached only if each of them succeeded,
  // so a failure does not commit half-cleared account settings.
  VNT_TRY(auto transaction,
          store::with_step(guard->begin(store::TransactionKind::immediate),
                           "cannot start cloud account settings cleanup"));
  for (std::string_view key : kAccountSettingKeys)
    VNT_TRY_VOID(store::with_step(
        guard->execute("DELETE FROM settings WHERE group_id = 'cloud' AND key = ?1", key),
        "cannot clear cloud account setting"));
  return store::with_step(transaction.commit(), "cannot commit cloud account settings cleanup");
}

Result<std::vector<CloudSettingSnapshot>> cloud_setting_snapshot(
    store::Connection& db, std::span<const std::string_view> keys) {
  constexpr std::string_view step = "cannot snapshot cloud account setting";
  VNT_TRY(auto statement,
          store::with_step(
              db.prepare("SELECT value, source FROM settings WHERE group_id = 'cloud' AND key = ?1"),
              step));
  std::vector<CloudSettingSnapshot> snapshot;
  for (std::string_view key : keys) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes before the next key is bound.
    statement.reset();
    VNT_TRY_VOID(store::with_step(statement.bind_all(key), step));
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    // An absent key still gets an entry, with has_row false, so the result has one entry per key
    // in the order given. Keeping has_row apart from value also tells a missing row from one
    // without a value.
    CloudSettingSnapshot row{std::string(key), has_row, std::nullopt, {}};
    if (has_row) {
      VNT_TRY(row.value, store::with_step(statement.column_optional_text(0), step));
      VNT_TRY(row.source, store::with_step(statement.column_text(1), step));
    }
    snapshot.push_back(std::move(row));
  }
  return snapshot;
}

}  // namespace vnt::cloud
