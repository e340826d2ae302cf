/*
 * Tests read_whole_rows and write_whole_rows, which move rows between SQLite and DbRow values, on
 * a small table with a column for each storage type. Reads check how stored types map to values
 * and how failures are worded. Writes go through the fixture's write helper and are then checked
 * with plain SQL, so an error in the reading code cannot hide one in the writing code.
 */
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::store {
namespace {

using testing::exec;
using testing::rows;

class WholeRows : public testing::FreshStore {
 protected:
  void SetUp() override {
    FreshStore::SetUp();
    if (HasFatalFailure()) return;
    exec(store_, "CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, b BLOB, s TEXT)");
  }

  // Holds the app.db lock only until it returns, so a test can query the store directly
  // afterwards. An empty `check` means that no row is examined before it is written.
  Result<std::int64_t> write(const std::vector<DbRow>& written,
                             const std::function<Result<void>(const DbRow&)>& check = {}) {
    auto guard = lock_app_db(store_);
    EXPECT_OK(guard);
    // These names are matched to ?1 to ?4 by position, so their order must follow the column list
    // of the INSERT. The column b is left out of both.
    static constexpr std::string_view kColumns[] = {"id", "n", "r", "s"};
    return write_whole_rows(guard->connection(),
                            "INSERT INTO t (id, n, r, s) VALUES (?1, ?2, ?3, ?4)", kColumns,
                            written, "cannot write t row", check);
  }
};

TEST_F(WholeRows, ReadsEachStoredTypeByColumnNameAndBlobAsNull) {
  // char(233) is é, which SQLite hands back as the two UTF-8 bytes c3 a9.
  exec(store_, "INSERT INTO t VALUES ('a', -7, 2.5, x'00ff', 'caf' || char(233))");
  exec(store_, "INSERT INTO t VALUES ('b', NULL, NULL, NULL, NULL)");
  auto guard = lock_app_db(store_);
  ASSERT_OK(guard);
  auto read = read_whole_rows(guard->connection(), "SELECT * FROM t ORDER BY id", "export");
  ASSERT_OK(read);
  ASSERT_EQ(read->size(), 2u);
  const DbRow& a = (*read)[0];
  std::vector<std::string> names;
  for (const auto& [name, value] : a.columns) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "n", "r", "b", "s"}));
  EXPECT_EQ(std::get<std::string>(*a.find("id")), "a");
  EXPECT_EQ(std::get<std::int64_t>(*a.find("n")), -7);
  EXPECT_EQ(std::get<double>(*a.find("r")), 2.5);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*a.find("b")));
  EXPECT_EQ(std::get<std::string>(*a.find("s")), "caf\xc3\xa9");
  // A column that the row lacks gives a null pointer, while a stored NULL gives a pointer to a
  // monostate.
  EXPECT_EQ(a.find("missing"), nullptr);
  for (std::string_view column : {"n", "r", "b", "s"})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*(*read)[1].find(column))) << column;
}

TEST_F(WholeRows, AReadNamesItsPurposeInEachFailure) {
  auto guard = lock_app_db(store_);
  ASSERT_OK(guard);
  // The first query fails when it is compiled. The second compiles but has a parameter without a
  // value, which SQLite would treat as NULL and answer with no rows; the reader must report it
  // instead.
  struct Case {
    std::string_view sql, expected;
  } cases[] = {
      {"SELECT * FROM no_such_table", "cannot prepare export query"},
      {"SELECT * FROM t WHERE id = ?1", "cannot read export rows"},
  };
  for (const Case& c : cases) {
    auto read = read_whole_rows(guard->connection(), c.sql, "export");
    ASSERT_FALSE(read) << c.sql;
    EXPECT_EQ(read.error().code, "VNT-STORE-0001") << c.sql;
    // rfind with position 0 tests for a prefix, leaving the detail after it free.
    EXPECT_EQ(read.error().what_happened.rfind(std::string(c.expected), 0), 0u)
        << c.sql << ": " << read.error().what_happened;
  }
}

TEST_F(WholeRows, WritesTheNamedColumnsOfEachRowAndNullForWhatARowLacks) {
  // The first row lists s before id and has a column the statement does not name, so values must
  // be found by name. The second has an explicit NULL for n and lacks r and s; all three end up
  // NULL.
  const std::vector<DbRow> written = {
      {{{"s", DbValue(std::string("text"))}, {"id", DbValue(std::string("a"))},
        {"n", DbValue(std::int64_t{std::numeric_limits<std::int64_t>::min()})},
        {"r", DbValue(0.25)}, {"ignored", DbValue(std::string("x"))}}},
      {{{"id", DbValue(std::string("b"))}, {"n", DbValue(std::monostate{})}}},
  };
  auto count = write(written);
  ASSERT_OK(count);
  EXPECT_EQ(*count, 2);
  // 0.25 has an exact binary form, so comparing it with = inside SQL is reliable.
  EXPECT_EQ(rows(store_, "SELECT id, n, typeof(r), r = 0.25, s FROM t ORDER BY id"),
            (std::vector<std::string>{"a|-9223372036854775808|real|1|text",
                                      "b|NULL|null|NULL|NULL"}));
}

TEST_F(WholeRows, ACheckOrAFailedRowEndsThePassWhereItStood) {
  const std::vector<DbRow> written = {{{{"id", DbValue(std::string("a"))}}},
                                      {{{"id", DbValue(std::string("b"))}}},
                                      {{{"id", DbValue(std::string("a"))}}}};
  // The check runs before its row is written: a is stored, b is refused, and the third row is not
  // reached.
  auto refused = write(written, [](const DbRow& row) -> Result<void> {
    if (std::get<std::string>(*row.find("id")) == "b") return store_error("no b");
    return Ok{};
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "no b");
  EXPECT_EQ(rows(store_, "SELECT id FROM t"), (std::vector<std::string>{"a"}));

  // Without this the row left by the first pass would make the first "a" the duplicate.
  exec(store_, "DELETE FROM t");
  auto duplicate = write(written);  // the second "a" breaks the primary key
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().what_happened.rfind("cannot write t row: ", 0), 0u)
      << duplicate.error().what_happened;
  // The rows before the failure stay, as the pass does not undo its own work; a caller that needs
  // all or nothing must supply the transaction.
  EXPECT_EQ(rows(store_, "SELECT id FROM t ORDER BY id"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vnt::store
