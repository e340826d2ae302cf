// The process-wide locks: chosen by entry name, shared by every broker of the process.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "broker_fixture.h"

namespace vnt::broker::testing {
namespace {

// Whether another thread can take the mutex right now.
bool free_elsewhere(std::mutex& mutex) {
  bool taken = false;
  std::thread([&] {
    taken = mutex.try_lock();
    if (taken) mutex.unlock();
  }).join();
  return taken;
}

TEST(CredentialLocks, TheAuditKeyHasALockOfItsOwnInEachPair) {
  std::mutex& general = credential_lock_for("cloud/session");
  EXPECT_EQ(&credential_lock_for(kConnectionEntry), &general);
  EXPECT_EQ(&credential_lock_for("vantorel/provider/github/alice"), &general);
  EXPECT_EQ(&credential_lock_for("cloud/audit-key/"), &general);
  EXPECT_NE(&credential_lock_for("cloud/audit-key"), &general);
  std::mutex& os_general = secret_store_lock_for("cloud/session");
  EXPECT_NE(&os_general, &general);
  EXPECT_NE(&secret_store_lock_for("cloud/audit-key"), &os_general);
  EXPECT_NE(&secret_store_lock_for("cloud/audit-key"), &credential_lock_for("cloud/audit-key"));
}

// Inside a store's secret-store call: its credential lock is held, the secret-store lock of
// the call too, and the audit key's locks are free.
TEST_F(BrokerTest, AStoreHoldsItsCredentialLockThroughoutAndLeavesTheAuditKeyFree) {
  int calls = 0;
  access_->on_call([&](Op, std::string_view) {
    ++calls;
    EXPECT_FALSE(free_elsewhere(credential_lock_for("vantorel/provider/connection/other")));
    EXPECT_TRUE(free_elsewhere(credential_lock_for("cloud/audit-key")));
    EXPECT_TRUE(free_elsewhere(secret_store_lock_for("cloud/audit-key")));
    EXPECT_FALSE(free_elsewhere(secret_store_lock_for("cloud/session")));
  });
  ASSERT_DONE(broker_.store("cloud/session", "s"));
  ASSERT_DONE(broker_.delete_entry("cloud/session"));
  EXPECT_GT(calls, 4);
  access_->on_call({});
  // Released afterwards.
  EXPECT_TRUE(free_elsewhere(credential_lock_for("cloud/session")));
  EXPECT_TRUE(free_elsewhere(secret_store_lock_for("cloud/session")));
}

// The session store waits inside its write until the audit key has been read by another
// broker on another thread; were they to share a lock, this would never end.
TEST_F(BrokerTest, AStoreOfTheSessionNeverWaitsForAReadOfTheAuditKey) {
  std::promise<void> writing, audit_key_read;
  std::shared_future<void> read_done = audit_key_read.get_future().share();
  access_->on_call([&, read_done](Op op, std::string_view entry) {
    if (op == Op::write && entry == "cloud/session") {
      writing.set_value();
      read_done.wait();
    }
  });
  std::thread session([&] { EXPECT_DONE(broker_.store("cloud/session", "s")); });
  writing.get_future().wait();
  CredentialBroker audit_broker(app_store_, std::make_unique<OsCredentialStore>(access_));
  auto key = audit_broker.read("cloud/audit-key");
  EXPECT_OK(key);
  audit_key_read.set_value();
  session.join();
  access_->on_call({});
  EXPECT_EQ(access_->get("cloud/session"), "s");
}

// Two stores of different connections from two brokers: the second starts while the first
// is inside the secret store, and none of its calls comes before the first has finished.
TEST_F(BrokerTest, StoresOfTwoConnectionsRunOneAfterTheOther) {
  const std::string first = "vantorel/provider/connection/first";
  const std::string second = "vantorel/provider/connection/second";
  CredentialBroker other(app_store_, std::make_unique<OsCredentialStore>(access_));
  std::thread second_store;
  bool started = false;
  access_->on_call([&](Op, std::string_view entry) {
    if (entry != first || started) return;
    started = true;
    second_store = std::thread([&] { EXPECT_DONE(other.store(second, "2")); });
    EXPECT_FALSE(free_elsewhere(credential_lock_for(second)));
  });
  ASSERT_DONE(broker_.store(first, "1"));
  second_store.join();
  access_->on_call({});

  bool second_seen = false;
  for (const auto& [op, entry] : access_->calls()) {
    if (entry == second) second_seen = true;
    if (entry == first) {
      EXPECT_FALSE(second_seen) << "a call for the second came first";
    }
  }
  EXPECT_TRUE(second_seen);
  EXPECT_EQ(rows().size(), 2u);
}

}  // namespace
}  // namespace vnt::broker::testing
