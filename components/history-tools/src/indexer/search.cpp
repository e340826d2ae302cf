// Running a parsed query against the index: one statement whose values are all bound.
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools::indexer {
namespace {

// The statement's text and, in the order of their numbers from ?2 on, its values.
struct SearchStatement {
  std::string sql =
      "SELECT oid, author_name, author_email, subject, message, date FROM indexed_commits "
      "WHERE repo_id = ?1";
  std::vector<std::string> values;

  // Appends `clause` with every "?" numbered as the next parameter, bound to `value`.
  void add(std::string_view clause, std::string value) {
    // The value is stored before its number is worked out, so the first one has size 1 and becomes
    // ?2, next to the repository id at ?1. A clause with several "?" repeats that number, so one
    // bound value serves them all.
    values.push_back(std::move(value));
    const std::string number = "?" + std::to_string(values.size() + 1);
    for (const char c : clause) {
      if (c == '?') {
        sql += number;
      } else {
        sql += c;
      }
    }
  }
};

// Clauses are joined by AND, so every term must match, each in at least one of its three columns.
// The order of the add calls is free, as each value takes its number when it is added.
SearchStatement build_statement(const SearchQuery& query) {
  SearchStatement statement;
  if (query.author)
    statement.add(" AND (author_name LIKE ? OR author_email LIKE ?)", "%" + *query.author + "%");
  if (query.before) statement.add(" AND date < ?", *query.before);
  if (query.after) statement.add(" AND date > ?", *query.after);
  for (const std::string& term : query.terms)
    statement.add(" AND (subject LIKE ? OR message LIKE ? OR oid LIKE ?)", "%" + term + "%");
  // The limit is not among the values, so its number is counted here: with two values at ?2 and
  // ?3, it is ?4.
  statement.sql += " ORDER BY date DESC LIMIT ?" + std::to_string(statement.values.size() + 2);
  return statement;
}

}  // namespace

Result<std::vector<IndexedCommit>> search(const store::AppStore& store,
                                          std::string_view repository_id, const SearchQuery& query,
                                          int32_t limit) {
  const SearchStatement built = build_statement(query);
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto statement, store::with_step(guard->prepare(built.sql), "bad search query"));
  constexpr std::string_view bind_step = "search failed";
  VNT_TRY_VOID(store::with_step(statement.bind(1, repository_id), bind_step));
  // The repository id has taken 1, so the first increment gives 2. The values and then the limit
  // must be bound in this order to meet the numbers build_statement wrote.
  int index = 1;
  for (const std::string& value : built.values)
    VNT_TRY_VOID(store::with_step(statement.bind(++index, value), bind_step));
  // SQLite takes a negative limit as no limit, and zero returns no rows.
  VNT_TRY_VOID(store::with_step(statement.bind(++index, int64_t{limit}), bind_step));

  constexpr std::string_view row_step = "bad index row";
  std::vector<IndexedCommit> commits;
  while (true) {
    VNT_TRY(const bool row, store::with_step(statement.step(), row_step));
    if (!row) break;
    IndexedCommit commit;
    // Columns are read by position, so this order must stay that of the SELECT list in
    // SearchStatement.
    std::string* const columns[] = {&commit.oid,     &commit.author_name, &commit.author_email,
                                    &commit.subject, &commit.message,     &commit.date};
    for (int column = 0; column < 6; ++column) {
      VNT_TRY(*columns[column], store::with_step(statement.column_text(column), row_step));
    }
    commits.push_back(std::move(commit));
  }
  return commits;
}

}  // namespace vnt::history_tools::indexer
