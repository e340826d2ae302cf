// The steps of opening app.db, visible to this component's own sources and tests.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "vantorel/app-store/app-store.h"
#include "vantorel/base/text.h"

namespace vnt::store {

// A path as the store's messages show it.
inline std::string shown(const std::filesystem::path& path) {
  return text::lossy_utf8(path.native());
}

class SharedConnection {
 public:
  explicit SharedConnection(Connection opened) : connection(std::move(opened)) {}

  std::mutex mutex;
  bool poisoned = false;  // guarded by `mutex`; never cleared
  Connection connection;
};

// `open_app_db` with another list of migrations in place of APP_DB_MIGRATIONS; the last
// entry's version is then the supported one. Lets tests run faulty or partial lists.
Result<AppStore> open_app_db_with_migrations(const std::filesystem::path& path,
                                             std::span<const Migration> migrations);

// Refuses an empty or headerless file at `path` beside the app's data (see `open_app_db`).
Result<void> refuse_unreadable_app_db(const std::filesystem::path& path);
// WAL journal, foreign keys, busy time-out.
Result<void> configure_app_db(const AppStore& store);
// Refuses a newer schema; otherwise backs up and applies what is pending.
Result<void> migrate_app_db(const AppStore& store, std::span<const Migration> migrations);

}  // namespace vnt::store
