// The process-wide locks: chosen by entry name, shared by every broker of the process.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "vantorel/credentials/bounded_access.h"

#include "broker_fixture.h"

namespace vnt::broker::testing {
namespace {

using namespace std::chrono_literals;

// Whether another thread can take the mutex right now.
bool free_elsewhere(std::mutex& mutex) {
  bool taken = false;
  std::thread([&] {
    taken = mutex.try_lock();
    if (taken) mutex.unlock();
  }).join();
  return taken;
}

TEST(CredentialLocks, EachEntryHasLocksOfItsOwn) {
  std::mutex& session = credential_lock_for("cloud/session");
  EXPECT_EQ(&credential_lock_for(std::string("cloud/") + "session"), &session);
  EXPECT_NE(&credential_lock_for(kConnectionEntry), &session);
  EXPECT_NE(&credential_lock_for("vantorel/provider/github/alice"), &session);
  EXPECT_NE(&credential_lock_for("cloud/audit-key"), &credential_lock_for("cloud/audit-key/"));
  EXPECT_NE(&secret_store_lock_for("cloud/session"), &session);
  EXPECT_NE(&secret_store_lock_for("cloud/audit-key"), &credential_lock_for("cloud/audit-key"));
}

// Inside a store's secret-store call: its credential lock is held, the secret-store lock of
// the call too, and every other entry's locks are free.
TEST_F(BrokerTest, AStoreHoldsItsCredentialLockThroughoutAndLeavesOtherEntriesFree) {
  int calls = 0;
  access_->on_call([&](Op, std::string_view) {
    ++calls;
    EXPECT_FALSE(free_elsewhere(credential_lock_for("cloud/session")));
    EXPECT_TRUE(free_elsewhere(credential_lock_for("vantorel/provider/connection/other")));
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

// A store of one connection that waits inside the secret store (a keyring call up to its
// limit) does not hold back a store of another connection: the second completes while the
// first is still inside its write.
TEST_F(BrokerTest, AStoreOfOneConnectionNeverWaitsForAnother) {
  const std::string first = "vantorel/provider/connection/first";
  const std::string second = "vantorel/provider/connection/second";
  CredentialBroker other(app_store_, std::make_unique<OsCredentialStore>(access_));
  std::promise<void> second_done;
  std::shared_future<void> done = second_done.get_future().share();
  std::thread second_store;
  access_->on_call([&, done](Op op, std::string_view entry) {
    if (op != Op::write || entry != first) return;
    second_store = std::thread([&] {
      EXPECT_DONE(other.store(second, "2"));
      second_done.set_value();
    });
    done.wait();
  });
  ASSERT_DONE(broker_.store(first, "1"));
  second_store.join();
  access_->on_call({});
  EXPECT_EQ(access_->get(second), "2");
  EXPECT_EQ(rows().size(), 2u);
}

// A keyring that does not answer within its limit: the four-part time-out, never a wait and
// never "no secret".
TEST_F(BrokerTest, AKeyringCallThatDoesNotAnswerIsTheTimeOutError) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  access_->on_call([released](Op, std::string_view entry) {
    if (entry == "cloud/session") released.wait();
  });
  CredentialBroker bounded(app_store_, std::make_unique<OsCredentialStore>(
                                           credentials::bounded_access(access_, 200ms)));
  auto read = bounded.read("cloud/session");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(read.error().summary, "The system keyring did not answer in time.");
  EXPECT_EQ(read.error().what_happened,
            "the OS credential store did not answer the read (no answer within 0.2 seconds): "
            "the keyring may be locked and waiting for an unlock prompt that has not appeared, "
            "or its service is not responding");
  EXPECT_FALSE(bounded.store("cloud/session", "s"));
  // The audit key's entry is not held back.
  EXPECT_DONE(bounded.store("cloud/audit-key", "k"));
  release.set_value();
  access_->on_call({});
}

}  // namespace
}  // namespace vnt::broker::testing
