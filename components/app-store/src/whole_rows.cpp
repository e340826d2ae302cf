// Reading a table's rows out by column name and writing them back, for the owners that move
// their tables into and out of documents.
#include <string>
#include <utility>

#include "vantorel/app-store/app-store.h"

namespace vnt::store {
namespace {

DbResult<DbValue> read_value(const Statement& statement, int column) {
  switch (statement.column_type(column)) {
    case ColumnType::integer: {
      auto number = statement.column_int64(column);
      if (!number) return std::move(number).error();
      return DbValue(*number);
    }
    case ColumnType::real: {
      auto number = statement.column_double(column);
      if (!number) return std::move(number).error();
      return DbValue(*number);
    }
    case ColumnType::text: {
      auto text = statement.column_text(column);
      if (!text) return std::move(text).error();
      return DbValue(std::move(text).value());
    }
    // Neither kind is an error: both yield a default DbValue.
    case ColumnType::blob:
    case ColumnType::null: break;
  }
  return DbValue();
}

// A null pointer means the row has no such column, and it binds NULL just as an empty value does.
DbResult<void> bind_value(Statement& statement, int index, const DbValue* value) {
  if (!value) return statement.bind(index, std::nullopt);
  return std::visit(
      [&](const auto& held) -> DbResult<void> {
        // No bind overload shown takes std::monostate, so it is split off at compile time; the
        // other types select their overload.
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
          return statement.bind(index, std::nullopt);
        } else {
          return statement.bind(index, held);
        }
      },
      *value);
}

}  // namespace

// With duplicate column names the first one wins. The pointer refers into this row and lasts only
// while its columns stay unchanged.
const DbValue* DbRow::find(std::string_view name) const {
  for (const auto& [column, value] : columns)
    if (column == name) return &value;
  return nullptr;
}

Result<std::vector<DbRow>> read_whole_rows(Connection& db, std::string_view sql,
                                           std::string_view purpose) {
  const std::string purpose_text(purpose);
  auto prepared = db.prepare(sql);
  if (!prepared) return prepared.error().to_store_error("cannot prepare " + purpose_text + " query");
  Statement& statement = *prepared;
  // Nothing here binds values, so SQL with placeholders is refused before the first step.
  if (auto unbound = statement.require_no_parameters(); !unbound)
    return unbound.error().to_store_error("cannot read " + purpose_text + " rows");
  const std::string row_step = "cannot read " + purpose_text + " row";
  std::vector<std::string> names;
  for (int i = 0; i < statement.column_count(); ++i) names.push_back(statement.column_name(i));

  std::vector<DbRow> rows;
  for (;;) {
    VNT_TRY(bool has_row, with_step(statement.step(), row_step));
    if (!has_row) return rows;
    DbRow row;
    for (int i = 0; i < statement.column_count(); ++i) {
      // A failure in any column returns the error alone; rows already collected are dropped.
      VNT_TRY(DbValue value, with_step(read_value(statement, i), row_step));
      row.columns.emplace_back(names[static_cast<std::size_t>(i)], std::move(value));
    }
    rows.push_back(std::move(row));
  }
}

// Placeholder ?1 takes columns[0], ?2 takes columns[1], and so on. No transaction is opened here,
// so unless the caller holds one, rows written before a failure stay. The result counts executed
// rows, not changed ones: an INSERT OR IGNORE that skips a row still adds one.
Result<std::int64_t> write_whole_rows(Connection& db, std::string_view sql,
                                      std::span<const std::string_view> columns,
                                      std::span<const DbRow> rows, std::string_view step,
                                      const std::function<Result<void>(const DbRow&)>& check) {
  VNT_TRY(auto statement, with_step(db.prepare(sql), step));
  std::int64_t written = 0;
  for (const DbRow& row : rows) {
    // Checked before anything is bound, so a rejected row is never written; an empty function
    // skips the check.
    if (check) VNT_TRY_VOID(check(row));
    // SQLite refuses to bind on a statement that has been stepped until it is reset.
    statement.reset();
    // A placeholder beyond the listed columns is then NULL.
    statement.clear_bindings();
    for (std::size_t i = 0; i < columns.size(); ++i)
      VNT_TRY_VOID(with_step(bind_value(statement, static_cast<int>(i + 1), row.find(columns[i])),
                             step));
    VNT_TRY_VOID(with_step(statement.run(), step));
    ++written;
  }
  return written;
}

}  // namespace vnt::store
