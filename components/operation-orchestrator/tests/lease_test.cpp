/*
 * Checks that a repository can be leased by one holder at a time and that the lease ends with the
 * object that holds it. The fixture gives each test an orchestrator over a new database; the tests
 * then take leases by repository id and try the same id again to see whether it is free. Moves,
 * the end of the orchestrator and racing threads are the cases where ownership could be lost or
 * doubled. The last test leaves leases aside and checks the orchestrator's initial settings and
 * the replacing of its audit sink.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator {
namespace {

using testing::RecordingSink;
using testing::TempDir;

class LeaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    // No flight recorder is given, as leases need none. The 90 is the number of retention days
    // that the last test reads back.
    orchestrator_ =
        std::make_unique<OperationOrchestrator>(
            checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90,
            std::make_shared<RecordingSink>());
  }
  TempDir dir_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

TEST_F(LeaseTest, OneLeasePerIdUntilItsHolderEnds) {
  auto first = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(first);
  EXPECT_EQ(first->repository_id(), "repo-a");

  // The thread that asks already holds the lease, so the call has to refuse at once; one that
  // waited would never return.
  auto busy = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(busy.error().summary, "Another operation is already running on this repository.");
  EXPECT_EQ(busy.error().what_happened,
            "A mutation on \"repo-a\" is in flight; mutations are serialized per repository to "
            "keep the journal and checkpoints consistent.");
  EXPECT_EQ(busy.error().what_remains_safe,
            "The running operation and your repository are unaffected.");
  EXPECT_EQ(busy.error().recommended_action,
            "Wait for the current operation to finish, then retry.");
  EXPECT_FALSE(busy.error().details);

  // Ids are keys exactly as given: case and surrounding blanks make other repositories.
  for (const char* other : {"repo-b", "REPO-A", "repo-a "})
    EXPECT_CALL_OK(orchestrator_->acquire_repository_lease(other)) << other;

  { RepositoryLease released = std::move(first).value(); }
  // The lease was moved into the inner block and ended there. The variable first still exists but
  // holds nothing, so it does not keep the id busy.
  EXPECT_CALL_OK(orchestrator_->acquire_repository_lease("repo-a"));
}

TEST_F(LeaseTest, AMovedLeaseKeepsTheRepositoryUntilItsNewHolderEnds) {
  auto acquired = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(acquired);
  // On the heap, the moved-from lease can be destroyed at a chosen moment, while the new holder is
  // still alive.
  auto holder = std::make_unique<RepositoryLease>(std::move(acquired).value());
  {
    RepositoryLease moved = std::move(*holder);
    holder.reset();  // the moved-from lease ends first and must not free the repository
    EXPECT_FALSE(orchestrator_->acquire_repository_lease("repo-a"));

    // Assigning over a lease frees what it held before.
    auto other = orchestrator_->acquire_repository_lease("repo-b");
    ASSERT_OK(other);
    RepositoryLease target = std::move(other).value();
    target = std::move(moved);
    // The lease gained here is a temporary that ends with the statement, so the check leaves
    // repo-b free.
    EXPECT_CALL_OK(orchestrator_->acquire_repository_lease("repo-b"));
    EXPECT_FALSE(orchestrator_->acquire_repository_lease("repo-a"));
  }
  EXPECT_CALL_OK(orchestrator_->acquire_repository_lease("repo-a"));
}

TEST_F(LeaseTest, ALeaseOutlivesTheOrchestrator) {
  auto lease = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(lease);
  // The lease now ends after its orchestrator, so its release must not reach back into that
  // object. There is nothing to compare: the test passes if the release does no harm.
  orchestrator_.reset();
}  // the lease ends here with nothing left to free but its own share of the set

TEST_F(LeaseTest, RacingThreadsGetExactlyOneLease) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    std::barrier start(kThreads);
    std::atomic<int> won{0};
    std::atomic<int> refused{0};
    // Winners keep their leases here until all threads are joined; a lease dropped earlier would
    // let a second thread win rightly. Each thread writes only its own slot, so no lock is needed,
    // and the slots are emptied before the next round.
    std::vector<std::unique_ptr<RepositoryLease>> held(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto lease = orchestrator_->acquire_repository_lease("contended");
        if (lease) {
          ++won;
          held[i] = std::make_unique<RepositoryLease>(std::move(lease).value());
        } else {
          ++refused;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(won.load(), 1) << "round " << round;
    EXPECT_EQ(refused.load(), kThreads - 1) << "round " << round;
  }
}

TEST_F(LeaseTest, InstalledHooksReplaceEachOther) {
  EXPECT_EQ(orchestrator_->policy_hook(), nullptr);
  EXPECT_EQ(orchestrator_->branch_lease_source(), nullptr);
  EXPECT_EQ(orchestrator_->services().audit_sink, nullptr);
  EXPECT_EQ(orchestrator_->checkpoint_retention_days(), 90u);

  struct Audit : PolicyAuditSink {
    void record(const std::string&, const OperationRecord&) override {}
  };
  auto first = std::make_shared<Audit>();
  auto second = std::make_shared<Audit>();
  orchestrator_->set_policy_audit_sink(first);
  orchestrator_->set_policy_audit_sink(second);
  EXPECT_EQ(orchestrator_->services().audit_sink, second);
  // A count of one means that only the local variable still owns the first sink.
  EXPECT_EQ(first.use_count(), 1) << "the earlier sink is released";
}

}  // namespace
}  // namespace vnt::orchestrator
