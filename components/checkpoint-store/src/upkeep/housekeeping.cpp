// The retention sweep and orphan pruning of one repository's capsules.
#include <set>
#include <system_error>

#include "files/capsule_io.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;
namespace {

// A pin set after the listing keeps the capsule: the row goes only while still unpinned.
constexpr std::string_view kDelete = "DELETE FROM capsules WHERE id = ?1 AND pinned = 0";

std::optional<std::string> expiry_of(const CapsuleRecord& record,
                                     std::optional<std::uint32_t> default_days) {
  if (record.retention_expires_at) return record.retention_expires_at;
  if (!default_days) return std::nullopt;
  return add_days_to_utc_text(record.created_at, *default_days);
}

bool refused_for_pruning(std::string_view id) {
  return id.empty() || id.find('/') != std::string_view::npos ||
         id.find('\\') != std::string_view::npos || id.front() == '.';
}

}  // namespace

Result<std::vector<std::string>> CheckpointStore::remove_expired_capsules(
    std::string_view repository_id, const store::AppStore& journal,
    std::optional<std::uint32_t> default_retention_days) const {
  return remove_expired_capsules(repository_id, journal, default_retention_days, now_utc_text());
}

Result<std::vector<std::string>> CheckpointStore::remove_expired_capsules(
    std::string_view repository_id, const store::AppStore& journal,
    std::optional<std::uint32_t> default_retention_days, std::string_view now) const {
  VNT_TRY(std::vector<CapsuleRecord> removed,
          remove_expired_capsules(repository_id, journal, default_retention_days, now, {}));
  std::vector<std::string> ids;
  ids.reserve(removed.size());
  for (CapsuleRecord& record : removed) ids.push_back(std::move(record.id));
  return ids;
}

Result<std::vector<CapsuleRecord>> CheckpointStore::remove_expired_capsules(
    std::string_view repository_id, const store::AppStore& journal,
    std::optional<std::uint32_t> default_retention_days, std::string_view now,
    const RemovalHook& on_removed) const {
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  VNT_TRY(std::vector<CapsuleRecord> records, list_capsules(repository_id));
  std::vector<const CapsuleRecord*> due;
  for (const CapsuleRecord& record : records) {
    if (record.pinned) continue;
    const std::optional<std::string> expiry = expiry_of(record, default_retention_days);
    if (expiry && *expiry <= now) due.push_back(&record);
  }
  if (due.empty()) return std::vector<CapsuleRecord>();

  // Every row of the repository goes in one transaction: one commit, not one per capsule.
  // A failure part-way commits the rows deleted before it, as if each had gone alone.
  std::vector<CapsuleRecord> removed;
  std::optional<VntError> failure;
  {
    VNT_TRY(auto guard, store::lock_app_db(app_store_));
    store::Connection& db = guard.connection();
    VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate),
                                               "cannot delete capsule row"));
    // The journal normally lives in the same app.db; then its check joins the transaction.
    const bool shared_journal = journal.connection == app_store_.connection;
    for (const CapsuleRecord* record : due) {
      auto referenced = shared_journal ? journal::checkpoint_is_referenced(db, record->id)
                                       : journal::checkpoint_is_referenced(journal, record->id);
      if (!referenced) {
        failure = std::move(referenced).error();
        break;
      }
      if (*referenced) continue;
      auto deleted = store::with_step(db.execute(kDelete, record->id), "cannot delete capsule row");
      if (!deleted) {
        failure = std::move(deleted).error();
        break;
      }
      if (*deleted == 0) continue;
      if (on_removed) on_removed(db, *record);
      removed.push_back(*record);
    }
    if (!db.in_transaction()) {
      // SQLite ended the transaction itself after a failure: nothing of it was kept.
      return failure ? std::move(*failure)
                     : store_error("cannot delete capsule row: the transaction was rolled back");
    }
    VNT_TRY_VOID(store::with_step(transaction.commit(), "cannot delete capsule row"));
  }
  for (const CapsuleRecord& record : removed) {
    // A row id that could not name one folder has no folder of its own to remove.
    if (!detail::is_single_component(record.id)) continue;
    std::error_code ec;
    fs::remove_all(capsule_dir(repository_id, record.id), ec);
  }
  if (failure) return std::move(*failure);
  return removed;
}

Result<std::vector<std::string>> CheckpointStore::prune_orphan_dirs(
    std::string_view repository_id) const {
  if (refused_for_pruning(repository_id))
    return invalid_request_error("capsule pruning refuses the repository id \"" +
                                 std::string(repository_id) + "\"");
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  const fs::path folder = root_ / repository_id;
  std::error_code ec;
  if (!fs::is_directory(fs::status(folder, ec))) return std::vector<std::string>();

  fs::directory_iterator it(folder, ec);
  if (ec) return store_error("cannot read capsule directory: " + ec.message());
  std::vector<fs::path> folders;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // A link to a folder is not a capsule folder: removing through it would reach outside.
    const fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec || !fs::is_directory(status)) continue;
    const std::string name = text::lossy_utf8(it->path().filename().native());
    if (name.starts_with("chk-") || name.starts_with("cap-")) folders.push_back(it->path());
  }
  if (folders.empty()) return std::vector<std::string>();

  // The rows are read after the folders, so a capsule whose row lands in between is kept.
  using Ids = std::set<std::string, std::less<>>;
  VNT_TRY(Ids known, capsule_ids(repository_id));
  std::vector<fs::path> candidates;
  for (fs::path& candidate : folders)
    if (!known.contains(text::lossy_utf8(candidate.filename().native())))
      candidates.push_back(std::move(candidate));
  std::vector<std::string> pruned;
  for (const fs::path& candidate : candidates) {
    std::error_code remove_ec;
    fs::remove_all(candidate, remove_ec);
    if (!remove_ec) pruned.push_back(text::lossy_utf8(candidate.filename().native()));
  }
  return pruned;
}

}  // namespace vnt::checkpoint
