#include "store_fixture.h"

namespace vnt::store::testing {

std::vector<std::string> rows(Connection& db, std::string_view sql) {
  std::vector<std::string> out;
  auto statement = db.prepare(sql);
  if (!statement) {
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
      switch (statement->column_type(column)) {
        case ColumnType::null: row += "NULL"; break;
        case ColumnType::integer: row += std::to_string(*statement->column_int64(column)); break;
        case ColumnType::text: row += *statement->column_text(column); break;
        default: row += "?"; break;
      }
    }
    out.push_back(std::move(row));
  }
}

std::vector<std::string> rows(const AppStore& store, std::string_view sql) {
  auto guard = lock_app_db(store);
  if (!guard) {
    ADD_FAILURE() << guard.error().what_happened;
    return {};
  }
  return rows(guard->connection(), sql);
}

std::string value(const AppStore& store, std::string_view sql) {
  auto all = rows(store, sql);
  if (all.size() != 1) {
    ADD_FAILURE() << sql << " gave " << all.size() << " rows";
    return {};
  }
  return all[0];
}

void exec(const AppStore& store, std::string_view sql) {
  auto guard = lock_app_db(store);
  ASSERT_TRUE(guard) << guard.error().what_happened;
  auto ran = guard->connection().execute_batch(sql);
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

std::span<const Migration> migrations_up_to(std::uint32_t version) {
  return std::span<const Migration>(APP_DB_MIGRATIONS).first(version);
}

AppStore open_at_version(const std::filesystem::path& path, std::uint32_t version) {
  auto store = open_app_db_with_migrations(path, migrations_up_to(version));
  EXPECT_OK(store);
  return store ? *store : AppStore{};
}

void FreshStore::SetUp() {
  auto opened = open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = *opened;
}

std::string integrity(const std::filesystem::path& path) {
  auto db = Connection::open(path);
  if (!db) return db.error().message;
  auto result = rows(*db, "PRAGMA integrity_check");
  return result.size() == 1 ? result[0] : "several problems";
}

}  // namespace vnt::store::testing
