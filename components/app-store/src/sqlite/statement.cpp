/*
 * Wraps one prepared SQLite statement: values are bound by index, step or run executes it, and
 * typed readers take columns of the current row. Failures come back as DbError with the result
 * code, the message and the system errno, which to_store_error turns into the app's own error.
 * Each object is the sole owner of its handle, and a moved-from one holds null. Readers check the
 * stored type before reading, so a mismatch is an error instead of SQLite's silent conversion.
 */
#include "vantorel/app-store/app-store.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <sqlite3.h>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::store {

// The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067
// & 0xff gives 19, SQLITE_CONSTRAINT.
bool DbError::is_constraint_violation() const { return (code & 0xff) == SQLITE_CONSTRAINT; }

bool DbError::is_disk_full() const {
  if ((code & 0xff) == SQLITE_FULL) return true;
  // A full disk or a spent quota can also surface as a plain I/O error, where only the errno tells
  // it apart.
  return (code & 0xff) == SQLITE_IOERR && (system_error == ENOSPC || system_error == EDQUOT);
}

VntError DbError::to_store_error(std::string_view step) const {
  std::string text(step);
  text += ": ";
  text += message;
  // is_disk_full_error compares this text byte for byte, so the two literals must change together.
  if (is_disk_full()) return store_error(text).with_details(R"({"kind":"disk-full"})");
  return store_error(text);
}

bool is_disk_full_error(const VntError& error) {
  return error.code == store_error("").code && error.details == R"({"kind":"disk-full"})";
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle held so far is finalized before it is overwritten, or it would leak; finalizing
    // null does nothing.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// The message and errno belong to the connection's latest failure, so call this before any other
// call on that connection.
DbError Statement::error_from(int rc) const {
  // Extended result codes are on, so `rc` is already the extended code of this call.
  sqlite3* db = sqlite3_db_handle(statement_);
  if (!db) return {rc, sqlite3_errstr(rc)};
  return {rc, sqlite3_errmsg(db), sqlite3_system_errno(db)};
}

DbResult<void> Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(statement_, index, value);
  if (rc != SQLITE_OK) return error_from(rc);
  return Ok{};
}

DbResult<void> Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(statement_, index, value);
  if (rc != SQLITE_OK) return error_from(rc);
  return Ok{};
}

DbResult<void> Statement::bind(int index, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return DbError{SQLITE_TOOBIG, "string or blob too big"};
  // An empty view may have no storage; SQLite binds NULL for a null pointer, not "".
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view need not
  // outlive it.
  int rc = sqlite3_bind_text(statement_, index, data, static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return error_from(rc);
  return Ok{};
}

DbResult<void> Statement::bind(int index, std::nullopt_t) {
  int rc = sqlite3_bind_null(statement_, index);
  if (rc != SQLITE_OK) return error_from(rc);
  return Ok{};
}

DbResult<bool> Statement::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error_from(rc);
}

// Steps to the end and discards any rows. The count is the connection's latest INSERT, UPDATE or
// DELETE, so after another kind of statement it is still the earlier one's.
DbResult<std::int64_t> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::move(row).error();
    if (!*row) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(statement_)));
}

// Bindings survive a reset. The ignored result only repeats the error of the last step.
void Statement::reset() { sqlite3_reset(statement_); }

void Statement::clear_bindings() { sqlite3_clear_bindings(statement_); }

int Statement::column_count() const { return sqlite3_column_count(statement_); }

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

ColumnType Statement::column_type(int column) const {
  // An out-of-range index reads as null here; type_error checks the range again to report it as
  // such.
  if (column < 0 || column >= column_count()) return ColumnType::null;
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

namespace {

const char* type_name(ColumnType type) {
  switch (type) {
    case ColumnType::integer: return "an integer";
    case ColumnType::real: return "a real";
    case ColumnType::text: return "a text";
    case ColumnType::blob: return "a blob";
    case ColumnType::null: return "NULL";
  }
  return "an unknown value";
}

}  // namespace

// For a NULL in column 2 named login, read as an integer, the message is "column 2 (login) holds
// NULL, not an integer".
DbError Statement::type_error(int column, std::string_view wanted) const {
  std::string message = "column " + std::to_string(column);
  if (column < 0 || column >= column_count()) return {SQLITE_RANGE, message + " is out of range"};
  message += " (" + column_name(column) + ") holds ";
  message += type_name(column_type(column));
  message += ", not ";
  message += wanted;
  return {SQLITE_MISMATCH, message};
}

DbResult<std::int64_t> Statement::column_int64(int column) const {
  if (column_type(column) != ColumnType::integer)
    return type_error(column, "an integer");
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

DbResult<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
  // The range is tested first because is_null alone could let a wrong index pass for an empty
  // value; such an index falls through to column_int64 and its range error.
  if (column >= 0 && column < column_count() && is_null(column)) return std::optional<std::int64_t>();
  auto value = column_int64(column);
  if (!value) return std::move(value).error();
  return std::optional<std::int64_t>(*value);
}

// SQLite runs unbound parameters as NULL without complaint, so a forgotten value would otherwise
// go unnoticed.
DbResult<void> Statement::require_no_parameters() const {
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (expected == 0) return Ok{};
  return DbError{SQLITE_RANGE, "the statement expects " + std::to_string(expected) +
                                   " parameters, 0 were given"};
}

DbResult<double> Statement::column_double(int column) const {
  if (column_type(column) != ColumnType::real)
    return type_error(column, "a real");
  return sqlite3_column_double(statement_, column);
}

DbResult<std::string> Statement::column_text(int column) const {
  if (column_type(column) != ColumnType::text)
    return type_error(column, "a text");
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (!text) return DbError{SQLITE_NOMEM, "out of memory"};
  // Asked after the text call, which may convert the encoding and change the length. Using the
  // size keeps embedded NULs.
  int size = sqlite3_column_bytes(statement_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

DbResult<std::optional<std::string>> Statement::column_optional_text(int column) const {
  if (column >= 0 && column < column_count() && is_null(column)) return std::optional<std::string>();
  auto value = column_text(column);
  if (!value) return std::move(value).error();
  return std::optional<std::string>(std::move(*value));
}

}  // namespace vnt::store
