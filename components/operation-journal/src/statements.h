// Running one statement with bound values and turning every library failure into
// store_error("{step}: {database error}").
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"

namespace vnt::journal {

// The statement prepared with ?1, ?2, … bound to `args`, ready to step.
template <class... Args>
Result<store::Statement> prepared(store::Connection& db, std::string_view step,
                                  std::string_view sql, const Args&... args) {
  VNT_TRY(store::Statement statement, store::with_step(db.prepare(sql), step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(args...), step));
  return statement;
}

// The statement stepped to its first row, ready for reading columns; none when the query
// gives no row.
template <class... Args>
Result<std::optional<store::Statement>> query_row(store::Connection& db, std::string_view step,
                                                  std::string_view sql, const Args&... args) {
  VNT_TRY(store::Statement statement, prepared(db, step, sql, args...));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  if (!has_row) return std::optional<store::Statement>();
  return std::optional<store::Statement>(std::move(statement));
}

// Every remaining row of the statement through `read`, which returns Result<T> for one row;
// the first failure of a step or of `read` ends the walk.
template <class Read>
auto collect_rows(store::Statement& statement, std::string_view step, Read read)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const store::Statement&>::value_type>> {
  std::vector<typename std::invoke_result_t<Read&, const store::Statement&>::value_type> out;
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    if (!has_row) return out;
    VNT_TRY(auto value, read(statement));
    out.push_back(std::move(value));
  }
}

}  // namespace vnt::journal
