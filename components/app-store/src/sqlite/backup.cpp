// Online backup of a connection's main database into a file of its own.
#include "vantorel/app-store/app-store.h"

#include <system_error>

#include <sqlite3.h>

#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/log/log.h"

namespace vnt::store {
namespace {

namespace fs = std::filesystem;

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += std::string(suffix);
  return result;
}

// The temporary file and any journal a crashed earlier attempt left beside it.
void remove_partial(const fs::path& temporary) {
  std::error_code ignored;
  for (std::string_view suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(with_suffix(temporary, suffix), ignored);
}

}  // namespace

DbResult<void> Connection::backup_to(const fs::path& destination) {
  // Each copy gets a name of its own: two programs backing up at once must not remove
  // each other's copy in progress.
  const fs::path temporary = with_suffix(destination, "." + crypto::uuid_v4() + ".partial");

  DbError failure;
  {
    auto copy = Connection::open(temporary);
    if (!copy) {
      remove_partial(temporary);
      return std::move(copy).error();
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy->db_, "main", db_, "main");
    if (!backup) {
      failure = copy->last_error(sqlite3_extended_errcode(copy->db_));
    } else {
      // One step copies every page under a single read of the source: the copy is one
      // consistent snapshot, WAL content included. The copy's commit syncs it to disk.
      int stepped = sqlite3_backup_step(backup, -1);
      int finished = sqlite3_backup_finish(backup);
      if (stepped != SQLITE_DONE) {
        failure = finished != SQLITE_OK ? copy->last_error(finished)
                                        : DbError{stepped, sqlite3_errstr(stepped)};
      } else if (finished != SQLITE_OK) {
        failure = copy->last_error(finished);
      }
    }
  }
  if (failure.code != SQLITE_OK) {
    remove_partial(temporary);
    return failure;
  }

  std::error_code ec;
  fs::rename(temporary, destination, ec);
  if (ec) {
    remove_partial(temporary);
    return DbError{SQLITE_IOERR, ec.message()};
  }
  // The copy is in place; a failed folder sync only weakens its durability.
  if (auto synced = files::sync_directory(destination.parent_path()); !synced)
    vnt::log::warn("app_store", "database backup folder not synced",
                   {{"folder", destination.parent_path().string()}, {"errno", synced.error()}});
  return Ok{};
}

}  // namespace vnt::store
