#include <system_error>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app_db_internal.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::store {
namespace {

using namespace std::chrono_literals;

// The pragma answers with the mode it ended in; a file system without shared memory, for
// one, leaves the old mode in place without an error.
// SQLite answers a journal-mode change that could deadlock with another starting program
// with BUSY at once, without waiting: such answers are retried within the usual wait.
Result<void> enable_wal(Connection& db) {
  const auto give_up = std::chrono::steady_clock::now() + 5000ms;
  for (;;) {
    VNT_TRY(auto pragma, with_step(db.prepare("PRAGMA journal_mode = WAL"), "cannot enable WAL"));
    auto stepped = pragma.step();
    if (!stepped && (stepped.error().code & 0xFF) == SQLITE_BUSY &&
        std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    VNT_TRY(bool has_row, with_step(std::move(stepped), "cannot enable WAL"));
    if (!has_row) return store_error("cannot enable WAL: the journal mode was not reported");
    VNT_TRY(std::string mode, with_step(pragma.column_text(0), "cannot enable WAL"));
    if (text::ascii_lowercase(mode) != "wal")
      return store_error("cannot enable WAL: the journal mode stays " + mode);
    return Ok{};
  }
}

Result<void> enable_foreign_keys(Connection& db) {
  VNT_TRY_VOID(with_step(db.execute_batch("PRAGMA foreign_keys = ON"), "cannot enable foreign keys"));
  VNT_TRY(auto check, with_step(db.prepare("PRAGMA foreign_keys"), "cannot enable foreign keys"));
  VNT_TRY(bool has_row, with_step(check.step(), "cannot enable foreign keys"));
  if (!has_row) return store_error("cannot enable foreign keys: this SQLite has no foreign keys");
  VNT_TRY(std::int64_t on, with_step(check.column_int64(0), "cannot enable foreign keys"));
  if (on != 1) return store_error("cannot enable foreign keys: they stay off");
  return Ok{};
}

}  // namespace

Result<void> configure_app_db(const AppStore& store) {
  VNT_TRY(auto guard, lock_app_db(store));
  Connection& db = guard.connection();
  // First, so that the switch to WAL waits for another program starting at the same time.
  VNT_TRY_VOID(with_step(db.set_busy_timeout(5000ms), "cannot configure database wait time"));
  VNT_TRY_VOID(enable_wal(db));
  return enable_foreign_keys(db);
}

Result<AppStore> open_app_db_with_migrations(const std::filesystem::path& path,
                                             std::span<const Migration> migrations) {
  if (path.has_parent_path()) {
    if (auto made = files::create_private_folders(path.parent_path()); !made)
      return store_error("cannot create " + shown(path.parent_path()) + ": " +
                         files::error_text(made.error()));
  }
  keep_data_folder_private(path);
  VNT_TRY_VOID(refuse_unreadable_app_db(path));
  auto connection = Connection::open(path);
  if (!connection) return connection.error().to_store_error("cannot open " + shown(path));

  // On failure the store goes out of scope here, which closes the connection.
  AppStore store{path, std::make_shared<SharedConnection>(std::move(*connection))};
  VNT_TRY_VOID(configure_app_db(store));
  VNT_TRY_VOID(migrate_app_db(store, migrations));
  return store;
}

Result<AppStore> open_app_db(const std::filesystem::path& path) {
  return open_app_db_with_migrations(path, APP_DB_MIGRATIONS);
}

}  // namespace vnt::store
