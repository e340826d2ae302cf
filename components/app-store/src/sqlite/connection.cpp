#include "vantorel/app-store/app-store.h"

#include <climits>
#include <utility>

#include <sqlite3.h>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/log/log.h"

namespace vnt::store {
namespace {

// A name the library reads as no file of that name: a URI, an in-memory or a temporary
// database.
bool is_special_name(std::string_view name) {
  return name.empty() || name == ":memory:" || name.starts_with("file:");
}

}  // namespace

DbResult<Connection> Connection::open(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (bytes.find('\0') != std::string::npos)
    return DbError{SQLITE_CANTOPEN, "the path contains a NUL character"};
  if (!text::is_valid_utf8(bytes)) return DbError{SQLITE_CANTOPEN, "the path is not valid UTF-8"};

  // SQLite would make a new file 0644 under the usual umask; made first, 0600, it keeps to
  // its owner, and so does every side file SQLite makes with its mode. Where that fails,
  // SQLite's own open says why.
  if (!is_special_name(bytes)) (void)files::create_private_file(path);
  sqlite3* db = nullptr;
  // Without SQLite's own mutex: the owner of the connection serialises every use.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(bytes.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    DbError error{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), db ? sqlite3_system_errno(db) : 0};
    sqlite3_close_v2(db);
    return error;
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// close_v2 defers the close until any statement still alive is finalized.
Connection::~Connection() { sqlite3_close_v2(db_); }

DbError Connection::last_error(int rc) const {
  if (!db_) return {SQLITE_MISUSE, "the connection is closed"};
  return {rc, sqlite3_errmsg(db_), sqlite3_system_errno(db_)};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return DbError{SQLITE_TOOBIG, "SQL text too big"};
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) return last_error(rc);
  Statement statement(raw);
  if (!raw) return DbError{SQLITE_MISUSE, "no SQL statement to prepare"};
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  // Silently dropping a second statement would hide a fault at the call site.
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
    return DbError{SQLITE_MISUSE, "more than one SQL statement given to prepare"};
  return statement;
}

DbResult<void> Connection::execute_batch(std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return DbError{SQLITE_TOOBIG, "SQL text too big"};
  const char* next = sql.data();
  const char* end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &tail);
    if (rc != SQLITE_OK) return last_error(rc);
    // Only white space and comments were left.
    if (!raw) break;
    Statement statement(raw);
    next = tail;
    if (auto ran = statement.run(); !ran) return std::move(ran).error();
  }
  return Ok{};
}

DbResult<Transaction> Connection::begin(TransactionKind kind) {
  std::string_view sql = kind == TransactionKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  if (auto begun = execute_batch(sql); !begun) return std::move(begun).error();
  return Transaction(this);
}

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

DbResult<void> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
  auto ms = timeout.count();
  int rc = sqlite3_busy_timeout(db_, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
  if (rc != SQLITE_OK) return last_error(rc);
  return Ok{};
}

std::int64_t Connection::last_insert_rowid() const {
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_));
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

DbResult<void> Transaction::commit() {
  if (!connection_) return DbError{SQLITE_MISUSE, "the transaction has already ended"};
  auto committed = connection_->execute_batch("COMMIT");
  if (!committed) {
    rollback();
    return committed;
  }
  connection_ = nullptr;
  return Ok{};
}

void Transaction::rollback() {
  Connection* connection = std::exchange(connection_, nullptr);
  // A failed statement may already have ended the transaction; a failed rollback is only
  // logged, since the caller reports the failure that brought it here.
  if (!connection || !connection->in_transaction()) return;
  if (auto rolled_back = connection->execute_batch("ROLLBACK"); !rolled_back)
    vnt::log::warn("app_store", "rollback failed: " + rolled_back.error().message);
}

}  // namespace vnt::store
