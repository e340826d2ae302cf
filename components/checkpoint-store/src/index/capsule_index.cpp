// The table `capsules`: inserting, reading, listing and pinning rows.
#include "index/capsule_rows.h"

#include "records/records_json.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::checkpoint {
namespace {

// The placeholders are numbered in column order, and insert_capsule passes its arguments in that
// same order. A new column needs a change in both places.
constexpr std::string_view kInsert =
    "INSERT INTO capsules (\n"
    "  id, repository_id, type, label, created_at, created_by,\n"
    "  operation_id, size_bytes, checksum, domains_json, pinned,\n"
    "  retention_expires_at, integrity, head_ref, head_oid\n"
    ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)";

// read_capsule_row reads columns by position, 0 to 14, so this column list and the one in kList
// must stay equal and in this order.
constexpr std::string_view kReadOne =
    "SELECT id, repository_id, type, label, created_at, created_by,\n"
    "  operation_id, size_bytes, checksum, domains_json, pinned,\n"
    "  retention_expires_at, integrity, head_ref, head_oid\n"
    "  FROM capsules WHERE id = ?1 AND repository_id = ?2";

// Newest first; the id settles equal creation times, so the order does not vary between calls.
constexpr std::string_view kList =
    "SELECT id, repository_id, type, label, created_at, created_by,\n"
    "  operation_id, size_bytes, checksum, domains_json, pinned,\n"
    "  retention_expires_at, integrity, head_ref, head_oid\n"
    "  FROM capsules WHERE repository_id = ?1\n"
    "  ORDER BY created_at DESC, id DESC";

constexpr std::string_view kIds = "SELECT id FROM capsules WHERE repository_id = ?1";

// The capsule id is ?1 and the repository id ?2, the reverse of the parameter order of the methods
// that bind them.
constexpr std::string_view kPin =
    "UPDATE capsules SET pinned = ?3 WHERE id = ?1 AND repository_id = ?2";

VntError row_error(const store::DbError& error) {
  return store_error("cannot read capsule row: " + error.message);
}

Result<std::string> text_column(const store::Statement& row, int column) {
  auto value = row.column_text(column);
  if (!value) return row_error(value.error());
  return std::move(*value);
}

std::optional<std::string> optional_text_column(const store::Statement& row, int column) {
  auto value = row.column_optional_text(column);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<std::int64_t> integer_column(const store::Statement& row, int column) {
  auto value = row.column_int64(column);
  if (!value) return row_error(value.error());
  return *value;
}

// Wraps the column's text in a JSON string value, so that the JSON conversion of the enum also
// decides which names are valid here. An unknown name is an error that quotes the text, not a
// default value.
template <class E>
Result<E> enum_column(const store::Statement& row, int column) {
  VNT_TRY(std::string text, text_column(row, column));
  auto value = json::from_value<E>(json::Value(text));
  if (!value)
    return store_error("corrupt enum value \"" + text + "\": " + value.error().message);
  return *value;
}

}  // namespace

// Expects a statement that has just stepped onto a row with the columns of kReadOne or kList. The
// first required column that cannot be read ends the whole read, so no half-filled record is
// returned.
Result<CapsuleRecord> read_capsule_row(const store::Statement& row) {
  CapsuleRecord record;
  VNT_TRY(record.id, text_column(row, 0));
  VNT_TRY(record.repository_id, text_column(row, 1));
  VNT_TRY(record.type, enum_column<CapsuleType>(row, 2));
  VNT_TRY(record.label, text_column(row, 3));
  VNT_TRY(record.created_at, text_column(row, 4));
  VNT_TRY(record.created_by, enum_column<CapsuleCreator>(row, 5));
  record.operation_id = optional_text_column(row, 6);
  VNT_TRY(std::int64_t size, integer_column(row, 7));
  // Undoes the cast to a signed integer in insert_capsule.
  record.size_bytes = static_cast<std::uint64_t>(size);
  VNT_TRY(record.checksum, text_column(row, 8));
  VNT_TRY(std::string domains, text_column(row, 9));
  // The domains share one column as a JSON array, written by insert_capsule with to_json.
  auto parsed = json::from_json<std::vector<CapsuleDomain>>(domains);
  if (!parsed) return store_error("corrupt domains: " + parsed.error().message);
  record.domains = std::move(*parsed);
  VNT_TRY(std::int64_t pinned, integer_column(row, 10));
  record.pinned = pinned != 0;
  record.retention_expires_at = optional_text_column(row, 11);
  VNT_TRY(record.integrity, enum_column<CapsuleIntegrity>(row, 12));
  // The table's queries carry no column for this, so a record read from a row has it false.
  record.cloud_synced = false;
  record.head_ref = optional_text_column(row, 13);
  record.head_oid = optional_text_column(row, 14);
  return record;
}

CheckpointStore::CheckpointStore(std::filesystem::path root, store::AppStore app_store)
    : root_(std::move(root)), app_store_(std::move(app_store)) {}

// For /data/app.db the root is /data/capsules.
std::filesystem::path CheckpointStore::root_beside(const std::filesystem::path& app_db_path) {
  return app_db_path.parent_path() / "capsules";
}

std::filesystem::path CheckpointStore::capsule_dir(std::string_view repository_id,
                                                   std::string_view capsule_id) const {
  // Joins the parts without checking them. An id from outside must first pass is_single_component,
  // as the capsule reads do.
  return root_ / repository_id / capsule_id;
}

Result<void> CheckpointStore::insert_capsule(const CapsuleRecord& r) const {
  // Serialized before the lock is taken, so that the lock covers little more than the statement
  // itself.
  const std::string domains = json::to_json(r.domains);
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  auto inserted = guard.connection().execute(
      kInsert, r.id, r.repository_id, type_text(r.type), r.label, r.created_at,
      creator_text(r.created_by), r.operation_id, static_cast<std::int64_t>(r.size_bytes),
      r.checksum, domains, r.pinned ? 1 : 0, r.retention_expires_at, integrity_text(r.integrity),
      r.head_ref, r.head_oid);
  if (!inserted)
    return store_error("cannot persist capsule " + r.id + ": " + inserted.error().message);
  return Ok{};
}

Result<std::vector<CapsuleRecord>> CheckpointStore::list_capsules(
    std::string_view repository_id) const {
  // The guard is declared before the statement, so the statement is destroyed first, while the
  // guard still exists. Keep that order.
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(auto statement, store::with_step(guard.connection().prepare(kList), "cannot list capsules"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), "cannot list capsules"));
  std::vector<CapsuleRecord> records;
  while (true) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), "cannot list capsules"));
    if (!has_row) break;
    // One row that cannot be read fails the whole listing, so a damaged capsule is reported and
    // not silently left out.
    VNT_TRY(CapsuleRecord record, read_capsule_row(statement));
    records.push_back(std::move(record));
  }
  return records;
}

// Reads nothing but the ids, so a row whose other columns are corrupt still counts here although
// list_capsules fails on it. The set's std::less<> allows lookups by string_view without building
// a string.
Result<std::set<std::string, std::less<>>> CheckpointStore::capsule_ids(
    std::string_view repository_id) const {
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(auto statement, store::with_step(guard.connection().prepare(kIds), "cannot list capsules"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), "cannot list capsules"));
  std::set<std::string, std::less<>> ids;
  while (true) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), "cannot list capsules"));
    if (!has_row) break;
    VNT_TRY(std::string id, text_column(statement, 0));
    ids.insert(std::move(id));
  }
  return ids;
}

Result<std::optional<CapsuleRecord>> CheckpointStore::get_capsule(
    std::string_view repository_id, std::string_view capsule_id) const {
  const std::string step = "cannot read capsule " + std::string(capsule_id);
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(auto statement, store::with_step(guard.connection().prepare(kReadOne), step));
  // Both ids must match: a capsule asked for under another repository is not found.
  VNT_TRY_VOID(store::with_step(statement.bind_all(capsule_id, repository_id), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  // No row is an ordinary answer, an empty optional; errors are kept for a failed query or a
  // corrupt row.
  if (!has_row) return std::optional<CapsuleRecord>();
  VNT_TRY(CapsuleRecord record, read_capsule_row(statement));
  return std::optional<CapsuleRecord>(std::move(record));
}

Result<void> CheckpointStore::set_pinned(std::string_view repository_id,
                                         std::string_view capsule_id, bool pinned) const {
  VNT_TRY(auto guard, store::lock_app_db(app_store_));
  VNT_TRY(std::int64_t changed,
          store::with_step(guard.connection().execute(kPin, capsule_id, repository_id, pinned ? 1 : 0),
                           "cannot pin capsule"));
  // The update itself succeeds when no row matches, so the count is what reveals an unknown
  // capsule. Setting the flag to the value it already has still counts the matched row and
  // succeeds.
  if (changed == 0)
    return invalid_request_error("unknown capsule \"" + std::string(capsule_id) +
                                 "\" in repository \"" + std::string(repository_id) + "\"");
  return Ok{};
}

Result<std::vector<CheckpointSummary>> CheckpointStore::list_checkpoints(
    std::string_view repository_id) const {
  // list_capsules takes the database lock itself and has released it on return, so this method
  // takes none. Its newest-first order carries over to the summaries.
  VNT_TRY(std::vector<CapsuleRecord> records, list_capsules(repository_id));
  std::vector<CheckpointSummary> summaries;
  for (const CapsuleRecord& r : records) {
    // The filter runs after the rows are parsed, so a corrupt row of another type fails this
    // listing too.
    if (r.type != CapsuleType::LightCheckpoint) continue;
    std::string scope;
    for (CapsuleDomain domain : r.domains) {
      // The separator goes in front of each domain but the first: two domains give "a, b", and
      // none gives an empty scope.
      if (!scope.empty()) scope += ", ";
      scope += domain_text(domain);
    }
    // The values are matched to the summary's fields by position, so their order here must follow
    // the declaration.
    summaries.push_back({r.id, r.repository_id, r.label, r.created_at, r.size_bytes, r.pinned,
                         r.retention_expires_at, std::move(scope)});
  }
  return summaries;
}

}  // namespace vnt::checkpoint
