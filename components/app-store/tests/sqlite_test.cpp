// The SQLite layer that every component's storage code is written against.
#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::rows;
using ::vnt::testing::TempDir;

// Each test gets its own database file, which a second connection can open by the same path. The
// members' order matters: db_ is destroyed before dir_, so the connection is gone before its
// folder is given up.
class Sqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_ / "test.db");
    ASSERT_TRUE(opened) << opened.error().message;
    db_.emplace(std::move(*opened));
    // The columns have no declared type, so SQLite applies no conversion and a value keeps the
    // type it was bound with.
    ASSERT_TRUE(db_->execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE t (a, b, c, d);"));
  }
  Connection& db() { return *db_; }

  TempDir dir_;
  std::optional<Connection> db_;
};

TEST_F(Sqlite, BoundValuesComeBackAsTheyWent) {
  const std::string hostile = "x'); DROP TABLE t; --";
  // A default string_view has a null data pointer, which SQLite's own text binding would take as
  // NULL; the layer must store it as empty text, hence the typeof(b) below. The number 4294967295
  // does not fit a signed 32-bit integer and would come back as -1 if it were narrowed.
  ASSERT_TRUE(db().execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", hostile, std::string_view(), true,
                           std::uint32_t{4294967295}));
  ASSERT_TRUE(db().execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", std::optional<std::string>(),
                           std::optional<std::int64_t>(-5), std::nullopt, "caf\xc3\xa9"));
  EXPECT_EQ(rows(db(), "SELECT a, b, c, d, typeof(b) FROM t ORDER BY rowid"),
            (std::vector<std::string>{hostile + "||1|4294967295|text", "NULL|-5|NULL|caf\xc3\xa9|integer"}));
}

TEST_F(Sqlite, ColumnReadersAreStrictAboutTypes) {
  ASSERT_TRUE(db().execute_batch("INSERT INTO t VALUES ('text', 7, NULL, 1.5)"));
  auto row = db().prepare("SELECT a, b, c, d FROM t");
  ASSERT_TRUE(row);
  ASSERT_TRUE(*row->step());
  EXPECT_EQ(*row->column_text(0), "text");
  EXPECT_EQ(*row->column_int64(1), 7);
  EXPECT_EQ(*row->column_optional_text(2), std::nullopt);
  // The optional readers accept NULL besides their own type and nothing more: the real 1.5 is
  // still refused in the cases below, not rounded.
  EXPECT_EQ(*row->column_optional_int64(2), std::nullopt);
  EXPECT_EQ(*row->column_optional_int64(1), 7);
  // The errors are collected while the statement stands on its row. Columns count from 0, so with
  // four columns index 4 is the first one out of range.
  struct Case {
    const char* name;
    DbError error;
    const char* message;
  } cases[] = {
      {"integer as text", row->column_text(1).error(), "column 1 (b) holds an integer, not a text"},
      {"NULL as text", row->column_text(2).error(), "column 2 (c) holds NULL, not a text"},
      {"real as integer", row->column_optional_int64(3).error(), "column 3 (d) holds a real, not an integer"},
      {"text as integer", row->column_int64(0).error(), "column 0 (a) holds a text, not an integer"},
      {"past the last column", row->column_text(4).error(), "column 4 is out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message, c.message) << c.name;
  // The refused reads above have not disturbed the statement: it steps on normally and reports the
  // end of its single row.
  EXPECT_FALSE(*row->step());
}

TEST_F(Sqlite, PrepareTakesOneStatementAndBatchesTakeMany) {
  auto two = db().prepare("INSERT INTO t VALUES (1, 2, 3, 4); DELETE FROM t");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().message, "more than one SQL statement given to prepare");
  // Blank text after the semicolon does not count as a second statement.
  EXPECT_TRUE(db().prepare("SELECT 1;  \n"));

  ASSERT_TRUE(db().execute_batch("-- a comment first\nINSERT INTO t VALUES (1, 2, 3, 4);\n"
                                 "INSERT INTO t VALUES (5, 6, 7, 8); /* and last */"));
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM t"), std::vector<std::string>{"2"});

  // Statements are compiled and run one by one, with no transaction around the batch. The INSERT
  // therefore stays, raising the count from 2 to 3, the SELECT fails, and the DELETE is not
  // reached.
  auto failed = db().execute_batch("INSERT INTO t VALUES (9, 9, 9, 9); SELECT nope FROM t; DELETE FROM t");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no such column: nope");
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM t"), std::vector<std::string>{"3"});  // stopped there
}

TEST_F(Sqlite, TransactionsCommitOrRollBack) {
  {
    // The inner block ends the transaction's life without a commit, and its destructor has to roll
    // the insert back.
    auto tx = db().begin(TransactionKind::deferred);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db().execute_batch("INSERT INTO t VALUES (1, 1, 1, 1)"));
    EXPECT_TRUE(db().in_transaction());
  }  // dropped without commit
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM t"), std::vector<std::string>{"0"});

  auto tx = db().begin(TransactionKind::immediate);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(db().execute_batch("INSERT INTO t VALUES (2, 2, 2, 2)"));
  ASSERT_TRUE(tx->commit());
  EXPECT_FALSE(tx->commit());  // already ended
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

TEST_F(Sqlite, ImmediateTakesTheWriteLockAtOnce) {
  auto other = Connection::open(dir_ / "test.db");
  ASSERT_TRUE(other);
  {
    // Both transactions end with this block, which frees the write lock that the other connection
    // took. Otherwise the immediate transaction below could not begin.
    auto deferred = db().begin(TransactionKind::deferred);
    ASSERT_TRUE(deferred);
    auto theirs = other->begin(TransactionKind::immediate);
    EXPECT_TRUE(theirs) << "a deferred transaction holds no lock before its first statement";
  }
  auto immediate = db().begin(TransactionKind::immediate);
  ASSERT_TRUE(immediate);
  auto theirs = other->begin(TransactionKind::immediate);
  ASSERT_FALSE(theirs);
  // The low byte of an extended SQLite code is its primary code, so the mask accepts variants of
  // busy as well: 517 & 0xff is 5.
  EXPECT_EQ(theirs.error().code & 0xff, 5) << theirs.error().message;  // SQLITE_BUSY
  EXPECT_FALSE(theirs.error().is_constraint_violation());
}

TEST_F(Sqlite, StoreErrorsNameTheStep) {
  auto failed = db().execute("INSERT INTO missing VALUES (?1)", 1);
  ASSERT_FALSE(failed);
  // with_step turns the database error into a store error, putting the step and a colon before
  // SQLite's own message.
  Result<std::int64_t> as_store = with_step(std::move(failed), "cannot record the thing abc");
  ASSERT_FALSE(as_store);
  EXPECT_EQ(as_store.error().code, "VNT-STORE-0001");
  EXPECT_EQ(as_store.error().what_happened, "cannot record the thing abc: no such table: missing");
}

}  // namespace
}  // namespace vnt::store
