// The store's small statement helpers: reading the columns of one result row, and one
// statement run under the lock, each failure named by the caller's step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-store/app-store.h"

namespace vnt::provider_adapters::detail {

class RowReader {
 public:
  RowReader(const store::Statement& statement, std::string_view step)
      : statement_(statement), step_(step) {}

  Result<std::string> text(int column) const {
    return store::with_step(statement_.column_text(column), step_);
  }
  Result<std::optional<std::string>> optional_text(int column) const {
    return store::with_step(statement_.column_optional_text(column), step_);
  }

 private:
  const store::Statement& statement_;
  std::string_view step_;
};

// Runs one statement under the lock, outside any transaction; the rows it changed are of no
// interest (an update or delete of an unknown key succeeds).
template <class... Args>
Result<void> run_one(const store::AppStore& app_store, std::string_view sql, std::string_view step,
                     const Args&... args) {
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  VNT_TRY(const int64_t changed, store::with_step(guard->execute(sql, args...), step));
  (void)changed;
  return Ok{};
}

}  // namespace vnt::provider_adapters::detail
