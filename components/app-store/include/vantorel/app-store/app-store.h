// The application database "app.db": its one shared connection behind one mutex, opening
// with configuration, backup and migration, the sign-out clean-up, and the thin SQLite
// layer (connection, statements with bound parameters, transactions) that every component
// storing rows builds on.
//
// How a component uses it:
//
//   VNT_TRY(auto guard, store::lock_app_db(app_store));        // one unit of work
//   store::Connection& db = guard.connection();
//   VNT_TRY(auto tx, store::with_step(db.begin(store::TransactionKind::immediate),
//                                     "cannot start recording " + id));
//   VNT_TRY_VOID(store::with_step(db.execute("UPDATE t SET a = ?1 WHERE id = ?2", a, id),
//                                 "cannot update " + id));
//   VNT_TRY_VOID(store::with_step(tx.commit(), "cannot commit " + id));
//
// Values always travel as bound parameters (?1, ?2, …); SQL text is fixed at the call site.
// Nothing here is thread-safe on its own: the guard of `lock_app_db` serialises all use.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/git-domain/git-domain.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vnt::store {

// ---------------------------------------------------------------------------------------
// The SQLite layer
// ---------------------------------------------------------------------------------------

// A failure reported by the database library: its extended result code and its error text.
// Callers turn it into the system's error with the step that failed (see `with_step`).
struct DbError {
  int code = 0;
  std::string message;
  // The errno of the system call that failed under the library, 0 when none is known.
  int system_error = 0;

  // Any UNIQUE, PRIMARY KEY, CHECK, NOT NULL or FOREIGN KEY violation.
  bool is_constraint_violation() const;
  // The file system (or the user's quota) had no room for what the library had to write.
  bool is_disk_full() const;
  // store_error("{step}: {message}"); a full disk is marked with the details
  // {"kind":"disk-full"} (see `is_disk_full_error`).
  VntError to_store_error(std::string_view step) const;
};

// True for a store error that `DbError::to_store_error` marked as a full disk.
bool is_disk_full_error(const VntError& error);

template <class T>
using DbResult = Expected<T, DbError>;

// Turns a library failure into store_error("{step}: {message}"), keeping a success as is:
//   VNT_TRY(auto st, with_step(db.prepare(sql), "cannot list repositories"));
template <class T>
Result<T> with_step(DbResult<T>&& result, std::string_view step) {
  if (!result) return result.error().to_store_error(step);
  if constexpr (std::is_void_v<T>) {
    return Ok{};
  } else {
    return std::move(result).value();
  }
}

enum class ColumnType { integer, real, text, blob, null };

// A prepared statement. Parameters are numbered from 1; each bound text is copied by the
// library, so the caller's buffer may go away after `bind`. Column readers are strict about
// the stored type and fail (with a DbError naming the column) rather than convert.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  DbResult<void> bind(int index, std::int64_t value);
  DbResult<void> bind(int index, double value);
  DbResult<void> bind(int index, std::string_view text);
  DbResult<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  DbResult<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  DbResult<void> bind(int index, std::nullopt_t);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, std::int64_t>)
  DbResult<void> bind(int index, I value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  template <class T>
  DbResult<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }
  // Binds ?1, ?2, … to the arguments in order.
  template <class... Args>
  DbResult<void> bind_all(const Args&... args) {
    int index = 0;
    DbResult<void> result;
    (void)((result = bind(++index, args), static_cast<bool>(result)) && ...);
    return result;
  }

  // Runs to the next row: true when a row is ready to read, false when the statement is done.
  DbResult<bool> step();
  // Steps until done and returns the number of rows changed (for INSERT, UPDATE, DELETE).
  DbResult<std::int64_t> run();
  // Makes the statement ready to run again; bindings stay unless cleared.
  void reset();
  void clear_bindings();

  // Fails (SQLITE_RANGE) for a statement that has parameters to bind.
  DbResult<void> require_no_parameters() const;
  int column_count() const;
  std::string column_name(int column) const;
  ColumnType column_type(int column) const;
  bool is_null(int column) const { return column_type(column) == ColumnType::null; }
  DbResult<std::int64_t> column_int64(int column) const;
  DbResult<std::optional<std::int64_t>> column_optional_int64(int column) const;
  DbResult<double> column_double(int column) const;
  DbResult<std::string> column_text(int column) const;
  DbResult<std::optional<std::string>> column_optional_text(int column) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  DbError error_from(int rc) const;
  DbError type_error(int column, std::string_view wanted) const;

  sqlite3_stmt* statement_ = nullptr;
};

enum class TransactionKind {
  deferred,   // "BEGIN DEFERRED": locks are taken as statements need them
  immediate,  // "BEGIN IMMEDIATE": takes the write lock at once, for read-then-write work
};

class Connection;

// An open transaction on a connection that must not move while it lives. Ending it without
// `commit` rolls it back; so does a failed commit.
// A rollback runs only while the connection still reports an open transaction, and its own
// failure is ignored (the caller reports the failure that led there).
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  DbResult<void> commit();
  void rollback();

 private:
  friend class Connection;
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_;
};

// One SQLite connection. Opened with the library's own mutex off: whoever owns a Connection
// serialises its use (for app.db, the guard of `lock_app_db`).
class Connection {
 public:
  // Opens (creating when missing) the file at `path`; SQLite URI file names are accepted.
  // Extended result codes are on. Fails for a path that is not valid UTF-8 or holds a NUL.
  // A file it creates is its owner's alone (0600 whatever the umask), and so are the
  // journal, write-ahead log and shared-memory files SQLite makes beside it, which take the
  // database file's mode.
  static DbResult<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Exactly one statement; text after it other than white space is refused.
  DbResult<Statement> prepare(std::string_view sql);
  // Runs a batch of statements (comments allowed) without parameters, each to completion.
  DbResult<void> execute_batch(std::string_view sql);
  // Prepares one statement, binds ?1, ?2, … to the arguments, runs it to completion and
  // returns the number of rows it changed.
  template <class... Args>
  DbResult<std::int64_t> execute(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    if (!statement) return std::move(statement).error();
    if (auto bound = statement->bind_all(args...); !bound) return std::move(bound).error();
    return statement->run();
  }

  DbResult<Transaction> begin(TransactionKind kind);
  // True between a BEGIN and its COMMIT or ROLLBACK.
  bool in_transaction() const;

  DbResult<void> set_busy_timeout(std::chrono::milliseconds timeout);
  std::int64_t last_insert_rowid() const;

  // Writes a complete, consistent copy of the main database (including what is committed
  // only in the write-ahead log) to `destination` through the library's online backup.
  // The copy goes to a temporary file in the same folder that replaces `destination` only
  // once it is whole and synced; on failure the temporary is removed and any earlier file
  // at `destination` is left as it was.
  DbResult<void> backup_to(const std::filesystem::path& destination);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  DbError last_error(int rc) const;

  sqlite3* db_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Whole rows: a table's rows read out and written back by their column names
// ---------------------------------------------------------------------------------------

// A column's value as a whole row carries it; monostate is NULL.
using DbValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// One row: its columns by name, in the order they were read or given.
struct DbRow {
  std::vector<std::pair<std::string, DbValue>> columns;

  // The first column of that name; nullptr when the row has none.
  const DbValue* find(std::string_view name) const;
};

// Every row of `sql`, which takes no parameters: INTEGER, REAL and TEXT as stored (TEXT as
// its bytes, checked by nobody), NULL and BLOB as NULL. The failures name `purpose`:
// "cannot prepare {purpose} query", "cannot read {purpose} rows" (the query has
// parameters), "cannot read {purpose} row". The caller holds the lock.
Result<std::vector<DbRow>> read_whole_rows(Connection& db, std::string_view sql,
                                           std::string_view purpose);

// Runs `sql`, whose parameters ?1, ?2, … are `columns` in that order, once per row with the
// row's values (NULL for a column the row lacks), inside the caller's transaction; answers
// the number of rows run. `check`, when given, sees each row first and its error ends the
// pass. A library failure is store_error("{step}: …"); the rows before it stay written
// until the caller rolls back.
Result<std::int64_t> write_whole_rows(Connection& db, std::string_view sql,
                                      std::span<const std::string_view> columns,
                                      std::span<const DbRow> rows, std::string_view step,
                                      const std::function<Result<void>(const DbRow&)>& check = {});

// ---------------------------------------------------------------------------------------
// app.db
// ---------------------------------------------------------------------------------------

// The connection with its mutex and poisoned flag; shared by every copy of an AppStore.
class SharedConnection;

// The handle of app.db. Copy it freely: every copy shares the one connection, which closes
// when the last copy is released.
struct AppStore {
  // The database file; a store without one skips the pre-migration backup.
  std::optional<std::filesystem::path> path;
  std::shared_ptr<SharedConnection> connection;
};

// Holds the store's mutex; the connection is used only through a live guard, for one whole
// unit of work (a statement, a query with all its rows, or a transaction from BEGIN to its
// end). The lock is not re-entrant: never call anything that locks again while holding one.
//
// The lock is poisoned, for the rest of the process, when a guard ends while an exception
// is escaping its holder, or while the connection is still inside a transaction (a holder
// that could not finish or undo its work; that transaction is rolled back first).
class AppDbGuard {
 public:
  AppDbGuard(AppDbGuard&& other) noexcept;
  AppDbGuard& operator=(AppDbGuard&&) = delete;
  AppDbGuard(const AppDbGuard&) = delete;
  ~AppDbGuard();

  Connection& connection();
  Connection* operator->() { return &connection(); }

  // Declares the connection unusable for the rest of the process, for a holder that finds
  // it in a state it cannot recover from. Every later `lock_app_db` fails.
  void mark_poisoned();

 private:
  friend Result<AppDbGuard> lock_app_db(const AppStore& store);
  AppDbGuard(SharedConnection* shared, int exceptions_at_entry)
      : shared_(shared), exceptions_at_entry_(exceptions_at_entry) {}

  SharedConnection* shared_;
  int exceptions_at_entry_;
};

// Waits for the store's mutex. Fails with store_error "app.db connection lock poisoned" once
// the lock is poisoned.
Result<AppDbGuard> lock_app_db(const AppStore& store);

// One numbered schema change, run as one batch of statements.
struct Migration {
  std::uint32_t version;
  std::string_view name;
  std::string_view sql;
};

inline constexpr std::uint32_t SUPPORTED_SCHEMA_VERSION = 17;
// Versions 1 to SUPPORTED_SCHEMA_VERSION, in ascending order.
extern const std::array<Migration, SUPPORTED_SCHEMA_VERSION> APP_DB_MIGRATIONS;

// ---------------------------------------------------------------------------------------
// The data folder: the folder holding app.db, with its capsules and backups
// ---------------------------------------------------------------------------------------

// The exclusive hold of one back end on the data folder of an app.db: an flock on the lock
// file beside it, released when the hold (the last move of it) is destroyed or the process
// ends. The descriptor is close-on-exec, so no child keeps the folder locked.
class DataFolderLock {
 public:
  DataFolderLock() = default;
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  bool held() const { return fd_ >= 0; }

 private:
  friend Result<DataFolderLock> lock_data_folder(const std::filesystem::path& app_db_path);
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// "app.db.lock" beside "app.db": the name with ".lock" appended.
std::filesystem::path data_folder_lock_path(const std::filesystem::path& app_db_path);

// Creates the folder of `app_db_path` when missing (0700, as every missing folder above it)
// and takes its lock without waiting. Taken
// before anything reads or writes app.db, and held for as long as the process uses it. Fails
// with data_folder_in_use_error while another process (or another hold in this one) has it,
// with data_folder_full_error when the disk has no room for a new lock file, and with
// store_error "cannot create {folder}: {}" or "cannot lock the data folder {}: {}".
Result<DataFolderLock> lock_data_folder(const std::filesystem::path& app_db_path);

// "app.db.reserve" beside "app.db": a file that keeps SPACE_RESERVE_BYTES of the disk for
// the next start, so that a start on a full disk can still open app.db and recover.
std::filesystem::path space_reserve_path(const std::filesystem::path& app_db_path);
inline constexpr std::uint64_t SPACE_RESERVE_BYTES = 1024 * 1024;
// Removes the reserve, when there is one, so that its room is free for this start. A failure
// is only logged. The caller holds the data folder's lock.
void release_space_reserve(const std::filesystem::path& app_db_path);
// Allocates the reserve again; a disk without room for it is only logged (the next start then
// has none). The caller holds the data folder's lock.
void renew_space_reserve(const std::filesystem::path& app_db_path);

// Opens app.db at `path` (creating its folder and the file when missing, both private to
// their owner: see keep_data_folder_private), enables WAL and
// foreign keys with a 5 s busy time-out, and brings the schema to SUPPORTED_SCHEMA_VERSION:
// when migrations are pending, a backup of the database as it was is written first (see
// `pre_migration_backup_path`) and all pending migrations run in one transaction, so the
// database ends wholly migrated or at its old version. A database of a newer schema is
// refused without being changed. Every failure is a store_error naming the failing step,
// but one: a file that is empty or starts with no SQLite header, in a folder that holds
// anything else of the app's (a capsule, a backup, any other file), is refused untouched with
// app_db_unreadable_error naming the pre-migration backups beside it. Only in an otherwise
// empty folder does an empty file start a new database.
Result<AppStore> open_app_db(const std::filesystem::path& path);

// Keeps the data folder of `app_db_path` to its owner, as it may not be after an earlier
// version or a copy: the folder and every folder directly in it become 0700, every file
// directly in it (app.db, its WAL and shared memory, the backups, the lock) 0600, by taking
// the group's and others' permissions away. Links are not followed; what cannot be changed is
// logged and left. open_app_db calls it before it opens app.db.
void keep_data_folder_private(const std::filesystem::path& app_db_path);

// Runs `pending` in one "BEGIN DEFERRED" transaction, recording each in schema_migrations.
// On failure nothing of the batch remains. The caller holds the lock.
Result<void> apply_migration_batch(Connection& connection, std::span<const Migration> pending);

// The backup's path beside the database: the file name's extension replaced by
// "backup-v{version}" ("app.db" at version 12 gives "app.backup-v12"); a name without an
// extension (no dot, or only a leading one) gets ".backup-v{version}" appended.
std::filesystem::path pre_migration_backup_path(const std::filesystem::path& path,
                                                std::uint32_t version);

// Runs `work` on the locked connection with its commits written to the WAL but not synced to
// the disk (synchronous NORMAL), then puts the connection's setting back whatever `work`
// gave: what it commits outlives a killed process (the system's cache keeps it), and the next
// synced commit takes it to the disk with its own. For records that only announce a change
// whose own commit follows. Failures of the setting are store_error naming `step`.
Result<void> without_commit_sync(Connection& db, std::string_view step,
                                 const std::function<Result<void>()>& work);

// The change sets and the repositories each one spans, whole, for the workspace document:
// read by id (and repository) under the caller's lock; written with INSERT OR REPLACE of
// the portable columns inside the caller's transaction, answering the rows written.
Result<std::vector<DbRow>> export_change_set_rows(Connection& db);
Result<std::vector<DbRow>> export_change_set_repository_rows(Connection& db);
Result<std::int64_t> import_change_set_rows(Connection& db, std::span<const DbRow> rows);
Result<std::int64_t> import_change_set_repository_rows(Connection& db,
                                                       std::span<const DbRow> rows);

}  // namespace vnt::store
