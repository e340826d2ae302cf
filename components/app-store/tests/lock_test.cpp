/*
 * Checks what poisons the lock around the shared app.db connection and what leaves it usable. The
 * poisoning tests let a guard go out of scope in a bad state, then pass the store to one helper
 * that expects the same error from a copy and from the original. Two of them also reopen the file
 * to show that the unfinished insert was not kept. The last test has several threads use the lock
 * to keep a read and the write based on it together.
 */
#include <stdexcept>
#include <thread>

#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::exec;
using testing::value;

void expect_poisoned(const AppStore& store, const char* how) {
  const AppStore copy = store;  // every copy shares the one lock
  auto locked = lock_app_db(copy);
  ASSERT_FALSE(locked) << how;
  EXPECT_EQ(locked.error().code, "VNT-STORE-0001") << how;
  EXPECT_EQ(locked.error().what_happened, "app.db connection lock poisoned") << how;
  // Still poisoned on the next try: it never heals.
  EXPECT_FALSE(lock_app_db(store)) << how;
}

using Lock = testing::FreshStore;

TEST_F(Lock, ExceptionEscapingAHolderPoisonsIt) {
  try {
    auto guard = lock_app_db(store_);
    ASSERT_OK(guard);
    auto tx = guard->connection().begin(TransactionKind::immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(guard->connection().execute("INSERT INTO settings VALUES ('g', 'k', 'v', 'user')"));
    // Unwinding destroys tx before guard, so the lock is given up while the exception is still in
    // flight.
    throw std::runtime_error("unexpected");
  } catch (const std::runtime_error&) {
  }
  expect_poisoned(store_, "exception");
  auto reopened = open_app_db(dir_ / "app.db");  // a restart
  ASSERT_OK(reopened);
  EXPECT_EQ(value(*reopened, "SELECT count(*) FROM settings"), "0");
}

TEST_F(Lock, HolderLeavingATransactionOpenPoisonsIt) {
  {
    auto guard = lock_app_db(store_);
    ASSERT_OK(guard);
    ASSERT_TRUE(guard->connection().execute_batch(
        "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('g', 'k', 'v', 'user');"));
  }
  expect_poisoned(store_, "open transaction");
  // Drops the fixture's store, as a restart would, before the file is opened again.
  store_ = AppStore{};
  auto reopened = open_app_db(dir_ / "app.db");
  ASSERT_OK(reopened);
  EXPECT_EQ(value(*reopened, "SELECT count(*) FROM settings"), "0");
}

TEST_F(Lock, HolderCanDeclareTheConnectionUnusable) {
  {
    auto guard = lock_app_db(store_);
    ASSERT_OK(guard);
    guard->mark_poisoned();
  }
  expect_poisoned(store_, "marked");
}

TEST_F(Lock, ReturnedFailuresAndRollbacksLeaveItUsable) {
  {
    auto guard = lock_app_db(store_);
    ASSERT_OK(guard);
    auto tx = guard->connection().begin(TransactionKind::immediate);
    ASSERT_TRUE(tx);
    // The error is returned, not thrown, and tx then ends uncommitted before guard is released.
    EXPECT_FALSE(guard->connection().execute("INSERT INTO no_such_table VALUES (1)"));
  }
  EXPECT_EQ(value(store_, "SELECT count(*) FROM settings"), "0");
}

TEST_F(Lock, SerialisesReadThenWriteAcrossThreads) {
  exec(store_, "INSERT INTO settings VALUES ('g', 'counter', '0', 'user')");
  constexpr int kThreads = 4, kRounds = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kRounds; ++i) {
        auto guard = lock_app_db(store_);
        ASSERT_TRUE(guard);
        auto read = guard->connection().prepare("SELECT value FROM settings WHERE key = 'counter'");
        ASSERT_TRUE(read && *read->step());
        const int seen = std::stoi(*read->column_text(0));
        // Invites a thread switch between read and write. Without the lock two threads could both
        // read 5 and both write 6, and the final count would fall short of 4 * 8 = 32.
        std::this_thread::yield();
        ASSERT_TRUE(guard->connection().execute("UPDATE settings SET value = ?1 WHERE key = 'counter'",
                                                std::to_string(seen + 1)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(value(store_, "SELECT value FROM settings WHERE key = 'counter'"),
            std::to_string(kThreads * kRounds));
}

}  // namespace
}  // namespace vnt::store
