// The catalogue's rows moved whole, out of app.db and back, for the workspace document.
#include <array>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/repo-discovery/catalogue.h"

namespace vnt::discovery::catalogue {
namespace {

constexpr std::string_view kImportStep = "cannot import repositories row";
constexpr std::array<std::string_view, 4> kColumns = {"id", "canonical_hash", "json",
                                                      "last_opened_at"};

const std::string* text_of(const store::DbRow& row, std::string_view column) {
  const store::DbValue* value = row.find(column);
  return value ? std::get_if<std::string>(value) : nullptr;
}

// A row may replace its own entry, never another one that shares its folder: replacing
// would silently delete that entry and orphan its capsules and history.
Result<void> refuse_foreign_hash(store::Connection& db, const store::DbRow& row) {
  const std::string* id = text_of(row, "id");
  const std::string* hash = text_of(row, "canonical_hash");
  if (!id || !hash) return Ok{};
  VNT_TRY(auto statement,
          store::with_step(db.prepare("SELECT id FROM repositories WHERE canonical_hash = ?1 "
                                      "AND id <> ?2"),
                           kImportStep));
  VNT_TRY_VOID(store::with_step(statement.bind_all(*hash, *id), kImportStep));
  VNT_TRY(bool taken, store::with_step(statement.step(), kImportStep));
  if (!taken) return Ok{};
  VNT_TRY(std::string other, store::with_step(statement.column_text(0), kImportStep));
  return invalid_request_error(std::string(kImportStep) + ": the folder of " + *id +
                               " is already catalogued as " + other);
}

}  // namespace

Result<std::vector<store::DbRow>> export_catalogue_rows(store::Connection& db) {
  return store::read_whole_rows(
      db, "SELECT id, canonical_hash, json, last_opened_at FROM repositories ORDER BY id",
      "export");
}

Result<std::int64_t> import_catalogue_rows(store::Connection& db,
                                           std::span<const store::DbRow> rows) {
  // Replacing would delete the entry first, and with it (by its foreign keys) the provider
  // links of that repository.
  return store::write_whole_rows(
      db,
      "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (id) DO UPDATE SET "
      "canonical_hash = excluded.canonical_hash, json = excluded.json, "
      "last_opened_at = excluded.last_opened_at",
      kColumns, rows, kImportStep,
      [&db](const store::DbRow& row) { return refuse_foreign_hash(db, row); });
}

}  // namespace vnt::discovery::catalogue
