// Capsule folders whose rows are gone (an older program emptied the table when the user
// signed out of the cloud) are indexed again from their own manifests, so every recovery
// point on disk is listed before anything could take the folder for an orphan.
#include <set>
#include <system_error>

#include "files/capsule_io.h"
#include "records/records_json.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/log/log.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "checkpoint_store";

// The folder's record, from its manifest, when the folder holds a whole capsule of this
// repository: a manifest that reads and names the folder and the repository, and the
// checksum list, written last.
std::optional<CapsuleRecord> record_of(const fs::path& folder, std::string_view repository_id,
                                       std::string_view capsule_id,
                                       std::optional<std::uint32_t> retention_days,
                                       std::string_view now) {
  auto manifest_text = detail::read_whole_file(folder / "manifest.json");
  auto checksums = detail::read_whole_file(folder / "checksums.json");
  if (!manifest_text || !checksums) return std::nullopt;
  auto manifest = json::from_json<CapsuleManifest>(*manifest_text);
  if (!manifest || manifest->id != capsule_id || manifest->repository_id != repository_id)
    return std::nullopt;
  CapsuleRecord record;
  record.id = manifest->id;
  record.repository_id = manifest->repository_id;
  record.type = manifest->type;
  record.label = manifest->label;
  record.created_at = manifest->created_at;
  record.created_by = manifest->created_by;
  record.operation_id = manifest->operation_id;
  record.head_ref = manifest->head_ref;
  record.head_oid = manifest->head_oid;
  record.domains = manifest->domains;
  record.size_bytes = directory_size(folder);
  record.checksum = crypto::sha256_hex(*checksums);
  // The retention the row had is lost with it: a capsule found again gets the default period
  // from now, so that finding it is never what makes it expire.
  if (retention_days) record.retention_expires_at = add_days_to_utc_text(now, *retention_days);
  record.integrity = CapsuleIntegrity::Unverified;
  return record;
}

}  // namespace

Result<std::vector<std::string>> CheckpointStore::index_found_capsules(
    std::optional<std::uint32_t> retention_days, std::string_view now) const {
  std::vector<std::string> indexed;
  std::error_code ec;
  if (!fs::is_directory(fs::status(root_, ec))) return indexed;
  fs::directory_iterator repositories(root_, ec);
  if (ec) return store_error("cannot read capsule directory: " + ec.message());
  for (; !ec && repositories != fs::directory_iterator(); repositories.increment(ec)) {
    std::error_code entry_ec;
    if (!fs::is_directory(repositories->symlink_status(entry_ec)) || entry_ec) continue;
    const std::string repository_id = repositories->path().filename().string();
    if (!detail::check_folder_id("repository", repository_id) || repository_id.front() == '.')
      continue;
    std::vector<std::pair<fs::path, std::string>> folders;
    fs::directory_iterator capsules(repositories->path(), entry_ec);
    for (; !entry_ec && capsules != fs::directory_iterator(); capsules.increment(entry_ec)) {
      std::error_code kind_ec;
      if (!fs::is_directory(capsules->symlink_status(kind_ec)) || kind_ec) continue;
      const std::string name = capsules->path().filename().string();
      if (text::is_valid_utf8(name) && (name.starts_with("chk-") || name.starts_with("cap-")))
        folders.emplace_back(capsules->path(), name);
    }
    if (folders.empty()) continue;
    VNT_TRY(auto known, capsule_ids(repository_id));
    for (const auto& [folder, capsule_id] : folders) {
      if (known.contains(capsule_id)) continue;
      auto record = record_of(folder, repository_id, capsule_id, retention_days, now);
      if (!record) continue;  // a capture that never finished: pruning's to reclaim
      VNT_TRY_VOID(insert_capsule(*record));
      indexed.push_back(capsule_id);
    }
  }
  if (!indexed.empty())
    log::info(kLogTarget, "indexed capsules found without a row",
              {log::Field("count", static_cast<std::uint64_t>(indexed.size()))});
  return indexed;
}

}  // namespace vnt::checkpoint
