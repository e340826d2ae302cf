/*
 * Runs a callback with the connection's synchronous level lowered to NORMAL, then sets the level
 * read beforehand, even when the callback returns an error.
 */
#include <string>

#include "vantorel/app-store/app-store.h"

namespace vnt::store {

Result<void> without_commit_sync(Connection& db, std::string_view step,
                                 const std::function<Result<void>()>& work) {
  VNT_TRY(auto read, with_step(db.prepare("PRAGMA synchronous"), step));
  VNT_TRY(bool has_row, with_step(read.step(), step));
  std::int64_t level = 2;  // FULL, SQLite's own default
  if (has_row) {
    VNT_TRY(level, with_step(read.column_int64(0), step));
  }
  VNT_TRY_VOID(with_step(db.execute_batch("PRAGMA synchronous = NORMAL"), step));
  Result<void> done = work();
  auto restored = db.execute_batch("PRAGMA synchronous = " + std::to_string(level));
  // The callback's own error takes precedence over a failed restore.
  VNT_TRY_VOID(std::move(done));
  return with_step(std::move(restored), step);
}

}  // namespace vnt::store
