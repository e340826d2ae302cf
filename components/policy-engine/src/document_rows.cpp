// The local policies moved whole, out of app.db and back, for the workspace document.
#include <array>
#include <string_view>

#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::policy {
namespace {

// Listed in the same order as the INSERT's columns and its placeholders, id as ?1 through
// updated_at as ?9, so a new column has to be added in all three places.
constexpr std::array<std::string_view, 9> kColumns = {
    "id", "scope", "scope_target", "name", "document_json", "locked", "source", "created_at",
    "updated_at"};

}  // namespace

// Sorting by id gives the same rows the same order on each export.
Result<std::vector<store::DbRow>> export_local_policy_rows(store::Connection& db) {
  return store::read_whole_rows(db, "SELECT * FROM local_policies ORDER BY id", "export");
}

// A row that collides with a stored unique key replaces that row entirely; nothing is merged.
Result<std::int64_t> import_local_policy_rows(store::Connection& db,
                                              std::span<const store::DbRow> rows) {
  return store::write_whole_rows(
      db,
      "INSERT OR REPLACE INTO local_policies (id, scope, scope_target, name, document_json, "
      "locked, source, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      kColumns, rows, "cannot import local_policies row");
}

}  // namespace vnt::policy
