/*
 * Adds, changes and deletes catalogue rows, each change under the app.db lock. Routine edits pass
 * a small callback to one shared read-change-write helper, which keeps the lock from the read to
 * the write. Insertion instead relies on the table's constraints to detect a folder that is
 * already catalogued, and then looks up the existing entry for its error. Replacing a whole record
 * and deleting one skip the read and use the number of affected rows to learn whether the id was
 * there.
 */
#include "vantorel/repo-discovery/catalogue.h"

#include <functional>
#include <string>

#include "catalogue/rows.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::discovery::catalogue {

using store::with_step;

namespace {

std::string update_step(std::string_view repository_id) {
  return "cannot update repository " + std::string(repository_id);
}

// Reads the entry, lets `change` edit it and writes it back under one hold of the lock, so
// that two routine updates of one entry cannot silently revert each other. With
// `opened_at`, the entry also takes that time as its place in the list. None for an
// unknown id, with nothing written.
Result<std::optional<Repository>> rewrite_entry(const store::AppStore& store,
                                                std::string_view repository_id,
                                                const std::function<bool(Repository&)>& change,
                                                const std::optional<std::string>& opened_at) {
  // The guard lives to the end of the function, so `change` runs with the lock held: it should be
  // short and must not call catalogue functions that take the lock themselves.
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  VNT_TRY(auto text, query_json(db, "SELECT json FROM repositories WHERE id = ?1", repository_id,
                                "cannot read repository " + std::string(repository_id)));
  if (!text) return std::optional<Repository>();
  VNT_TRY(Repository record, decode_row(*text));
  // A `change` that returns false declines the edit: nothing is written and the caller gets the
  // record as `change` left it, so a declining callback must leave it untouched.
  if (!change(record)) return std::optional<Repository>(std::move(record));
  const std::string json = record.to_catalogue_json();
  // last_opened_at is a column of its own that orders the list, so an edit of the json alone
  // leaves the entry's place as it was.
  if (opened_at) {
    VNT_TRY_VOID(with_step(db.execute("UPDATE repositories SET json = ?1, last_opened_at = ?2 "
                                      "WHERE id = ?3",
                                      json, *opened_at, repository_id),
                           update_step(repository_id)));
  } else {
    VNT_TRY_VOID(with_step(
        db.execute("UPDATE repositories SET json = ?1 WHERE id = ?2", json, repository_id),
        update_step(repository_id)));
  }
  return std::optional<Repository>(std::move(record));
}

}  // namespace

Result<Repository> insert_repository(const store::AppStore& store,
                                     const open::OpenedRepository& opened) {
  const Repository& record = opened.repository;
  const std::string json = record.to_catalogue_json();
  {
    VNT_TRY(auto guard, store::lock_app_db(store));
    // A new entry counts as opened now, which puts it at the head of the list.
    const std::string now = now_utc_text();
    // The result is kept rather than passed up at once, because a constraint violation needs a
    // different answer from other database errors.
    auto inserted = guard->execute(
        "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) "
        "VALUES (?1, ?2, ?3, ?4)",
        record.id, opened.canonical_hash, json, now);
    if (inserted) return record;
    if (!inserted.error().is_constraint_violation())
      return inserted.error().to_store_error("cannot persist repository");
  }
  // The lock is released first: the lookup takes it again.
  VNT_TRY(auto existing, find_by_canonical_hash(store, opened.canonical_hash));
  // Reached when the entry was deleted between the two holds of the lock, or when the violated
  // constraint was not about the hash.
  if (!existing) return store_error("duplicate reported but existing row missing");
  return repository_already_catalogued_error(*existing);
}

Result<std::optional<Repository>> mark_opened(const store::AppStore& store,
                                              std::string_view repository_id) {
  // Taken once, so that both times in the json and the last_opened_at column hold the same text.
  const std::string now = now_utc_text();
  return rewrite_entry(
      store, repository_id,
      [&](Repository& record) {
        record.opened_at = now;
        record.last_activity_at = now;
        return true;
      },
      now);
}

Result<void> set_monitoring_enabled(const store::AppStore& store, std::string_view repository_id,
                                    bool enabled) {
  // No opening time is passed: switching monitoring on or off does not move the entry in the list.
  // The json is written even when the flag already had this value.
  VNT_TRY(auto stored,
          rewrite_entry(
              store, repository_id,
              [&](Repository& record) {
                record.monitoring_enabled = enabled;
                return true;
              },
              std::nullopt));
  // The helper reports an unknown id as an empty optional; here that becomes an error, whereas
  // mark_opened hands the empty optional on to its caller.
  if (!stored) return repository_not_catalogued_error(repository_id);
  return Ok{};
}

Result<Repository> merge_remotes(const store::AppStore& store, std::string_view repository_id,
                                 const RemotesMerge& merge) {
  const std::string now = now_utc_text();
  VNT_TRY(auto stored, rewrite_entry(
                           store, repository_id,
                           [&](Repository& record) {
                             auto merged = merge(record.remotes);
                             // An empty result from `merge` means there is nothing to change, so
                             // last_activity_at stays as it was too. The stored record is still
                             // returned as a success.
                             if (!merged) return false;
                             record.remotes = std::move(*merged);
                             record.last_activity_at = now;
                             return true;
                           },
                           std::nullopt));
  if (!stored) return repository_not_catalogued_error(repository_id);
  return std::move(*stored);
}

Result<Repository> update_remotes(const store::AppStore& store, std::string_view repository_id,
                                  std::vector<RemoteInfo> remotes) {
  // This merge ignores the stored remotes and never declines, so the given list replaces them
  // whole: an empty list clears them, and an identical one still renews last_activity_at.
  return merge_remotes(store, repository_id,
                       [&](const std::vector<RemoteInfo>&) { return std::optional(remotes); });
}

// Writes the caller's record over the stored json without reading it first, so the caller's copy
// must be current: an edit stored since it was read is overwritten. The canonical_hash and
// last_opened_at columns keep their values.
Result<void> update_repository(const store::AppStore& store, const Repository& repository) {
  const std::string json = repository.to_catalogue_json();
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(std::int64_t changed,
          with_step(guard->execute("UPDATE repositories SET json = ?1 WHERE id = ?2", json,
                                   repository.id),
                    update_step(repository.id)));
  // SQLite counts the rows the WHERE clause matched, even if the json is identical, so zero means
  // that the id is unknown.
  if (changed == 0) return repository_not_catalogued_error(repository.id);
  return Ok{};
}

// Deletes just the row with this id and reports whether there was one; an unknown id gives false,
// not an error. Entries that name it as their parent are not looked for here;
// remove_with_submodules follows those links.
Result<bool> delete_repository(const store::AppStore& store, std::string_view repository_id) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(std::int64_t deleted,
          with_step(guard->execute("DELETE FROM repositories WHERE id = ?1", repository_id),
                    "cannot remove repository " + std::string(repository_id)));
  return deleted > 0;
}

}  // namespace vnt::discovery::catalogue
