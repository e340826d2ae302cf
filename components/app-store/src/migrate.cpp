#include <limits>
#include <vector>

#include "app_db_internal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::store {
namespace {

constexpr std::string_view kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    "version INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "applied_at TEXT NOT NULL)";

Result<std::uint32_t> read_schema_version(Connection& db) {
  constexpr std::string_view step = "cannot read migrations";
  VNT_TRY(auto query, with_step(db.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"), step));
  VNT_TRY(bool has_row, with_step(query.step(), step));
  if (!has_row) return store_error("cannot read migrations: the query returned no row");
  VNT_TRY(std::int64_t version, with_step(query.column_int64(0), step));
  if (version < 0 || version > std::numeric_limits<std::uint32_t>::max())
    return store_error("cannot read migrations: schema version " + std::to_string(version) +
                       " is out of range");
  return static_cast<std::uint32_t>(version);
}

std::string newer_schema_text(std::uint32_t found, std::uint32_t supported) {
  return "this app.db was created by a NEWER version of the app (schema v" + std::to_string(found) +
         " > supported v" + std::to_string(supported) +
         "); data is forward-only (§21.8): upgrade the app instead of opening it with an older one";
}

Result<void> apply_one(Connection& db, const Migration& migration) {
  const std::string version = std::to_string(migration.version);
  if (auto ran = db.execute_batch(migration.sql); !ran) {
    return ran.error().to_store_error("migration " + version + " (" + std::string(migration.name) +
                                      ") failed and the batch was rolled back cleanly");
  }
  VNT_TRY_VOID(with_step(db.execute("INSERT INTO schema_migrations (version, name, applied_at) "
                                    "VALUES (?1, ?2, ?3)",
                                    migration.version, migration.name, ::vnt::now_utc_text()),
                         "cannot record migration " + version));
  vnt::log::info("app_store", "applied app.db migration",
                 {{"version", version}, {"name", migration.name}});
  return Ok{};
}

}  // namespace

Result<void> apply_migration_batch(Connection& db, std::span<const Migration> pending) {
  VNT_TRY(auto batch, with_step(db.begin(TransactionKind::deferred), "cannot start the migration batch"));
  // Any early return below ends `batch`, which rolls the whole batch back.
  for (const Migration& migration : pending) VNT_TRY_VOID(apply_one(db, migration));
  return with_step(batch.commit(), "cannot commit the migration batch");
}

Result<void> migrate_app_db(const AppStore& store, std::span<const Migration> migrations) {
  // Held to the end, so nobody sees a half-migrated database.
  VNT_TRY(auto guard, lock_app_db(store));
  Connection& db = guard.connection();
  // The version is read inside the write transaction that applies the migrations, so a
  // program starting at the same time waits and then finds them applied.
  VNT_TRY_VOID(with_step(db.execute_batch(kCreateSchemaMigrations), "cannot initialize migrations"));
  VNT_TRY(auto batch, with_step(db.begin(TransactionKind::immediate), "cannot start the migration batch"));
  VNT_TRY(std::uint32_t current, read_schema_version(db));

  const std::uint32_t supported = migrations.empty() ? 0 : migrations.back().version;
  if (current > supported) return store_error(newer_schema_text(current, supported));

  std::vector<Migration> pending;
  for (const Migration& migration : migrations)
    if (migration.version > current) pending.push_back(migration);
  if (pending.empty()) return with_step(batch.commit(), "cannot commit the migration batch");

  if (store.path) {
    // Copied through a connection of its own: the one holding the write transaction cannot
    // be a backup's source, and a reader of the write-ahead log sees what is committed.
    const std::filesystem::path backup = pre_migration_backup_path(*store.path, current);
    auto source = Connection::open(*store.path);
    if (!source) {
      return source.error().to_store_error("cannot open " + text::lossy_utf8(store.path->native()) +
                                           " for the pre-migration backup");
    }
    if (auto written = source->backup_to(backup); !written) {
      return written.error().to_store_error("cannot write the pre-migration backup " +
                                            text::lossy_utf8(backup.native()));
    }
  }
  // Any early return below ends `batch`, which rolls the whole batch back.
  for (const Migration& migration : pending) VNT_TRY_VOID(apply_one(db, migration));
  return with_step(batch.commit(), "cannot commit the migration batch");
}

std::filesystem::path pre_migration_backup_path(const std::filesystem::path& path,
                                                std::uint32_t version) {
  const std::string suffix = "backup-v" + std::to_string(version);
  std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension; ".." has none either.
  if (dot == std::string::npos || dot == 0 || name == "..") {
    name += '.';
    name += suffix;
  } else {
    name.replace(dot + 1, std::string::npos, suffix);
  }
  return path.parent_path() / name;
}

}  // namespace vnt::store
