/*
 * Runs SQL for store tests and returns each row as one string. The store overload takes the lock
 * and passes its connection to the basic one, which the integrity check also uses on a connection
 * of its own.
 */
#include "vantorel/testing/sql_rows.h"

#include <gtest/gtest.h>

namespace vnt::testing {

std::vector<std::string> sql_rows(store::Connection& db, std::string_view sql) {
  std::vector<std::string> out;
  auto statement = db.prepare(sql);
  if (!statement) {
    // ADD_FAILURE marks the test as failed but does not leave the function, hence the return.
    ADD_FAILURE() << sql << ": " << statement.error().message;
    return out;
  }
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) {
      ADD_FAILURE() << sql << ": " << has_row.error().message;
      return out;
    }
    if (!*has_row) return out;
    std::string row;
    for (int column = 0; column < statement->column_count(); ++column) {
      if (column > 0) row += '|';
      // A row of 7, NULL and the text a becomes "7|NULL|a".
      switch (statement->column_type(column)) {
        case store::ColumnType::null: row += "NULL"; break;
        case store::ColumnType::integer: row += std::to_string(*statement->column_int64(column)); break;
        default: row += statement->column_text(column).value_or("?"); break;
      }
    }
    out.push_back(std::move(row));
  }
}

std::vector<std::string> sql_rows(const store::AppStore& store, std::string_view sql) {
  // The guard must outlive the query, so it stays a local until the rows are read.
  auto guard = store::lock_app_db(store);
  if (!guard) {
    ADD_FAILURE() << guard.error().what_happened;
    return {};
  }
  return sql_rows(guard->connection(), sql);
}

std::string integrity_of(const std::filesystem::path& db_file) {
  auto db = store::Connection::open(db_file);
  if (!db) return db.error().message;
  std::string out;
  for (const std::string& problem : sql_rows(*db, "PRAGMA integrity_check")) {
    if (!out.empty()) out += "; ";
    out += problem;
  }
  return out;
}

}  // namespace vnt::testing
