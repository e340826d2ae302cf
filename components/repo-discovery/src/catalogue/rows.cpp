/*
 * Turns stored json text into records and steps through the queries that yield it. The callers own
 * the connection, the lock and the statement; these functions only bind, step and decode, and pass
 * the first failure up.
 */
#include "catalogue/rows.h"

#include "vantorel/git-domain/git-domain.h"

namespace vnt::discovery::catalogue {

using store::with_step;

Result<Repository> decode_row(std::string_view json_text) {
  auto record = Repository::from_catalogue_json(json_text);
  // The prefix tells a damaged row apart from a failure of the database itself.
  if (!record) return store_error("corrupt catalogue row: " + record.error().message);
  return std::move(record).value();
}

Result<std::optional<std::string>> query_json(store::Connection& db, std::string_view sql,
                                              std::string_view key, std::string_view step) {
  VNT_TRY(store::Statement query, with_step(db.prepare(sql), step));
  VNT_TRY_VOID(with_step(query.bind(1, key), step));
  VNT_TRY(bool has_row, with_step(query.step(), step));
  // Running out of rows is no failure, so the caller decides what a missing entry means.
  if (!has_row) return std::optional<std::string>();
  VNT_TRY(std::string text, with_step(query.column_text(0), step));
  return std::optional<std::string>(std::move(text));
}

Result<std::vector<Repository>> decode_all_rows(store::Statement& query) {
  constexpr std::string_view step = "bad catalogue row";
  std::vector<Repository> records;
  for (;;) {
    VNT_TRY(bool has_row, with_step(query.step(), step));
    // The only successful way out: an empty table gives an empty vector, and an error further on
    // drops the records already read.
    if (!has_row) return records;
    VNT_TRY(std::string text, with_step(query.column_text(0), step));
    VNT_TRY(Repository record, decode_row(text));
    records.push_back(std::move(record));
  }
}

}  // namespace vnt::discovery::catalogue
