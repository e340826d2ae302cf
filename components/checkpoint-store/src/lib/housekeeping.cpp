// The retention sweep and orphan pruning of one repository's capsules.
#include <set>
#include <system_error>

#include "capsule_io.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/catalogue.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;
namespace {

// A pin set after the listing keeps the capsule: the row goes only while still unpinned.
constexpr std::string_view kDelete = "DELETE FROM capsules WHERE id = ?1 AND pinned = 0";

// A date stored on the record wins over the default period, which counts from the creation time.
// With neither there is no expiry, and the sweep then keeps the capsule however old it is.
std::optional<std::string> expiry_of(const CapsuleRecord& record,
                                     std::optional<std::uint32_t> default_days) {
  if (record.retention_expires_at) return record.retention_expires_at;
  if (!default_days) return std::nullopt;
  return add_days_to_utc_text(record.created_at, *default_days);
}

// An accepted id is one plain path component: "..", ".git", "a/b" and the empty id are all
// refused, since joining one of them to the root could name something other than a repository's
// own folder.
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
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  VNT_TRY(std::vector<CapsuleRecord> records, list_capsules(repository_id));
  std::vector<std::string> removed;
  for (const CapsuleRecord& record : records) {
    if (record.pinned) continue;
    const std::optional<std::string> expiry = expiry_of(record, default_retention_days);
    // This is a comparison of texts, which follows time order as long as both sides have the same
    // fixed-width UTC form. An expiry equal to now already counts as expired.
    if (!expiry || *expiry > now) continue;
    VNT_TRY(bool referenced, journal::checkpoint_is_referenced(journal, record.id));
    if (referenced) continue;
    std::int64_t deleted = 0;
    {
      // The guard lives only to the end of this block, so it is gone before the slower removal of
      // the folder begins.
      VNT_TRY(auto guard, store::lock_app_db(app_store_));
      VNT_TRY(deleted, store::with_step(guard.connection().execute(kDelete, record.id),
                                        "cannot delete capsule row"));
    }
    // No row went, because the capsule was pinned or already deleted after the listing. Its folder
    // must stay, and its id is not reported.
    if (deleted == 0) continue;
    // A row id that could not name one folder has no folder of its own to remove.
    if (detail::is_single_component(record.id)) {
      std::error_code ec;
      // The row is deleted first, so a failure here leaves a folder without a row rather than a
      // row without its files. The error is not returned, and the id still counts as removed.
      fs::remove_all(capsule_dir(repository_id, record.id), ec);
    }
    removed.push_back(record.id);
  }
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
  // A repository without a folder has nothing to prune, which is an empty result and not a
  // failure.
  if (!fs::is_directory(fs::status(folder, ec))) return std::vector<std::string>();

  VNT_TRY(std::vector<CapsuleRecord> records, list_capsules(repository_id));
  std::set<std::string, std::less<>> known;
  for (const CapsuleRecord& record : records) known.insert(record.id);

  fs::directory_iterator it(folder, ec);
  if (ec) return store_error("cannot read capsule directory: " + ec.message());
  // Paths are collected first and removed after the walk, so the directory does not change under
  // its own iterator.
  std::vector<fs::path> candidates;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // A link to a folder is not a capsule folder: removing through it would reach outside.
    const fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec || !fs::is_directory(status)) continue;
    const std::string name = text::lossy_utf8(it->path().filename().native());
    if (!name.starts_with("chk-") && !name.starts_with("cap-")) continue;
    if (known.contains(name)) continue;
    candidates.push_back(it->path());
  }
  std::vector<std::string> pruned;
  for (const fs::path& candidate : candidates) {
    std::error_code remove_ec;
    fs::remove_all(candidate, remove_ec);
    // A folder that could not be removed is left out of the result and does not stop the others.
    if (!remove_ec) pruned.push_back(text::lossy_utf8(candidate.filename().native()));
  }
  return pruned;
}

}  // namespace vnt::checkpoint
