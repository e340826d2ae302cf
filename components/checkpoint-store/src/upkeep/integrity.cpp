// Integrity verification of a capsule and scratch folders beside its capsules.
#include <map>

#include "files/capsule_io.h"
#include "records/records_json.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;
namespace {

// Files that capture always writes; a checksum list without one of them was cut.
constexpr std::string_view kEveryCapsuleHas[] = {"HEAD", "index-metadata.json", "staged.patch",
                                                 "unstaged.patch", "config.sanitized",
                                                 "manifest.json"};

// What the row says the capsule must match: the digest of its checksums.json and its type.
struct RowFacts {
  std::string checksum;
  std::string type;
};

Result<std::optional<RowFacts>> row_facts(const store::AppStore& app_store,
                                          std::string_view repository_id,
                                          std::string_view capsule_id) {
  const std::string step = "cannot read capsule " + std::string(capsule_id);
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  VNT_TRY(auto statement,
          store::with_step(guard.connection().prepare(
                               "SELECT checksum, type FROM capsules WHERE id = ?1 AND repository_id = ?2"),
                           step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(capsule_id, repository_id), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  if (!has_row) return std::optional<RowFacts>();
  auto checksum = statement.column_text(0);
  auto type = statement.column_text(1);
  // An unreadable column cannot vouch for anything: the comparison below then fails.
  return std::optional<RowFacts>(
      RowFacts{checksum ? *checksum : std::string(), type ? *type : std::string()});
}

CapsuleIntegrity verdict_of(const fs::path& folder, std::string_view capsule_id,
                            const std::optional<RowFacts>& row) {
  auto listing = detail::read_whole_file(folder / "checksums.json");
  if (!listing) return CapsuleIntegrity::Corrupt;
  if (row && row->checksum != crypto::sha256_hex(*listing)) return CapsuleIntegrity::Corrupt;
  auto parsed = json::from_json<std::map<std::string, std::string>>(*listing);
  if (!parsed) return CapsuleIntegrity::Corrupt;
  const std::map<std::string, std::string>& expected = *parsed;

  const bool standard = row ? row->type == type_text(CapsuleType::Standard)
                            : capsule_id.starts_with("cap-");
  for (std::string_view name : kEveryCapsuleHas)
    if (!expected.contains(std::string(name))) return CapsuleIntegrity::Corrupt;
  if (standard && !expected.contains("untracked-files.tar")) return CapsuleIntegrity::Corrupt;

  for (const auto& [name, digest] : expected) {
    if (!detail::is_relative_name(name)) return CapsuleIntegrity::Corrupt;
    auto actual = crypto::sha256_file_hex(folder / name);
    if (!actual || *actual != digest) return CapsuleIntegrity::Corrupt;
  }
  return CapsuleIntegrity::Verified;
}

}  // namespace

Result<CapsuleIntegrity> CheckpointStore::verify_integrity(std::string_view repository_id,
                                                           std::string_view capsule_id) const {
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  VNT_TRY_VOID(detail::check_folder_id("capsule", capsule_id));
  VNT_TRY(std::optional<RowFacts> row, row_facts(app_store_, repository_id, capsule_id));
  const CapsuleIntegrity verdict =
      verdict_of(capsule_dir(repository_id, capsule_id), capsule_id, row);

  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  auto updated = guard.connection().execute("UPDATE capsules SET integrity = ?2 WHERE id = ?1",
                                            capsule_id, integrity_text(verdict));
  if (!updated) return store_error("cannot update capsule integrity: " + updated.error().message);
  return verdict;
}

Result<fs::path> CheckpointStore::create_temp_dir(std::string_view repository_id) const {
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  const fs::path path = root_ / repository_id / (".tmp-" + crypto::uuid_v4());
  if (auto made = detail::make_private_dirs(path); !made)
    return detail::file_error("cannot create temp dir", made.error());
  return path;
}

}  // namespace vnt::checkpoint
