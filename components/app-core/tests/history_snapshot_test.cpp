// History snapshots through the core against real repositories: pinned pages, refs that
// move, the 10,000-commit bound, and a broken registry lock.
#include <gmock/gmock.h>

#include <stdexcept>
#include <string>

#include "app_core_fixture.h"
#include "large_history.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-engine/git-engine.h"

namespace vnt::core {
namespace {

using ::vnt::testing::GitRepo;
using testing::AppCoreTest;
using testing::outcome;

// Runs the history calls on a core with the real Git. A repository has to go through add first,
// because those calls take its catalogue id and not its path.
class HistorySnapshotTest : public AppCoreTest {
 protected:
  void SetUp() override { start(system_git("/usr/bin/git")); }

  // Yields an empty id if cataloguing fails, after the failure has been reported.
  std::string add(const GitRepo& repo) {
    auto added = core_->repositories().catalogue_add(repo.root().string());
    EXPECT_OK(added);
    return added ? added->id : std::string();
  }
  // The limit comes before the offset in this call, the reverse of build_history_page. With both
  // at 0, an error points to the repository, the snapshot or the registry and not to the paging.
  std::string code_of_page(const std::string& repo_id, const std::string& id) {
    auto page = core_->history().repository_history_snapshot_page(repo_id, 0, 0, id);
    return page ? "ok" : page.error().code;
  }
};

TEST_F(HistorySnapshotTest, PagesComeFromTheHistoryAsItWasPinned) {
  GitRepo repo;
  ::vnt::testing::import_linear_history(repo.root(), 50, "refs/heads/main");
  const std::string repo_id = add(repo);

  auto whole = core_->history().repository_history_snapshot_start(repo_id, 0);
  ASSERT_OK(whole);
  EXPECT_EQ(whole->total_commits, 50u);
  EXPECT_EQ(whole->commits.size(), 50u);
  EXPECT_FALSE(whole->next_offset);
  // The engine's own log is the yardstick for content and order; its limit of 100 is above the 50
  // commits, so it returns them all.
  auto logged = engine::commit_log(core_->resolve_repository(repo_id)->context, 0, 100);
  ASSERT_OK(logged);
  EXPECT_EQ(whole->commits, *logged);

  // A second start on the same repository makes a snapshot of its own beside the first, and the id
  // of `whole` is used again further down.
  auto first = core_->history().repository_history_snapshot_start(repo_id, 20);
  ASSERT_OK(first);
  EXPECT_NE(first->snapshot_id, whole->snapshot_id);
  EXPECT_EQ(first->commits.size(), 20u);
  EXPECT_EQ(first->next_offset, 20u);
  const std::string id = first->snapshot_id;
  // Limit 20 from offset 40 of 50 leaves 10 commits. The first must equal entry 40 of the other
  // snapshot, since both pinned the same history.
  auto last = core_->history().repository_history_snapshot_page(repo_id, 20, 40, id);
  ASSERT_OK(last);
  EXPECT_EQ(last->commits.size(), 10u);
  EXPECT_FALSE(last->next_offset);
  EXPECT_EQ(last->commits.front(), whole->commits[40]);
  auto end = core_->history().repository_history_snapshot_page(repo_id, 20, 50, id);
  ASSERT_OK(end);
  EXPECT_TRUE(end->commits.empty());
  // Offset 50 gave an empty page, and 51 is the first one refused.
  EXPECT_EQ(core_->history().repository_history_snapshot_page(repo_id, 20, 51, id).error().code,
            "VNT-HISTORY-0005");
  EXPECT_EQ(core_->history().repository_history_snapshot_page(repo_id, 1001, 0, id).error().code,
            "VNT-OPERATION-0002");
  EXPECT_EQ(outcome(core_->history().repository_history_snapshot_page(repo_id, 1000, 0, id)), "ok");

  // Another repository's id does not reach the snapshot, nor does disposing through it.
  GitRepo other;
  const std::string other_id = add(other);
  EXPECT_EQ(code_of_page(other_id, id), "VNT-HISTORY-0001");
  // Disposing returns nothing to check, so the next read shows that the wrong repository id had no
  // effect.
  core_->history().repository_history_snapshot_dispose(other_id, id);
  EXPECT_EQ(code_of_page(repo_id, id), "ok");
  core_->history().repository_history_snapshot_dispose(repo_id, id);
  EXPECT_EQ(code_of_page(repo_id, id), "VNT-HISTORY-0001");
  // A repeated disposal must pass quietly.
  core_->history().repository_history_snapshot_dispose(repo_id, id);

  // A moved ref drops the snapshot for good; a new one sees the new history.
  repo.git({"tag", "moved", "main~3"});
  // The new tag adds no commit: a ref on an existing commit is enough to count as a change. The
  // second read checks that the answer stays "changed" and does not turn into "unknown".
  EXPECT_EQ(code_of_page(repo_id, whole->snapshot_id), "VNT-HISTORY-0003");
  EXPECT_EQ(code_of_page(repo_id, whole->snapshot_id), "VNT-HISTORY-0003");
  auto fresh = core_->history().repository_history_snapshot_start(repo_id, 0);
  ASSERT_OK(fresh);
  EXPECT_EQ(code_of_page(repo_id, fresh->snapshot_id), "ok");
}

TEST_F(HistorySnapshotTest, EmptyUnknownAndOverLimitRequests) {
  GitRepo empty;
  const std::string repo_id = add(empty);
  // A repository without commits still gets a snapshot, one with a total of 0, and not an error.
  auto page = core_->history().repository_history_snapshot_start(repo_id, 0);
  ASSERT_OK(page);
  EXPECT_EQ(page->total_commits, 0u);
  EXPECT_TRUE(page->commits.empty());
  EXPECT_FALSE(page->next_offset);

  // The limit is judged before the repository is even looked up.
  EXPECT_EQ(core_->history().repository_history_snapshot_start("no-such-repo", 1001).error().code,
            "VNT-OPERATION-0002");
  // With a valid limit the same unknown id now reaches the lookup, which proves that the limit
  // stopped the call above.
  EXPECT_EQ(core_->history().repository_history_snapshot_start("no-such-repo", 0).error().code,
            "VNT-REPO-DISCOVERY-0001");
  EXPECT_EQ(code_of_page(repo_id, "no-such-snapshot"), "VNT-HISTORY-0001");
}

TEST_F(HistorySnapshotTest, TenThousandCommitsFitAndOneMoreDoesNot) {
  GitRepo fits = testing::borrow_large_history(testing::large_history().tip_10000);
  // A page limit of 1 keeps the answer small, while the total still counts all 10,000 pinned
  // commits.
  auto page = core_->history().repository_history_snapshot_start(add(fits), 1);
  ASSERT_OK(page);
  EXPECT_EQ(page->total_commits, 10000u);
  EXPECT_EQ(page->next_offset, 1u);
  // The newest commit comes first, so the tip opens the page.
  EXPECT_EQ(page->commits.at(0).oid, testing::large_history().tip_10000);

  GitRepo over = testing::borrow_large_history(testing::large_history().tip_10001);
  // One commit over the bound refuses the whole request; no shortened history is returned.
  auto refused = core_->history().repository_history_snapshot_start(add(over), 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-HISTORY-0004");
  EXPECT_EQ(refused.error().what_happened,
            "The all-ref history contains more than the 10000-commit safety bound for an "
            "immutable graph snapshot.");
}

TEST_F(HistorySnapshotTest, ABrokenRegistryRefusesStartAndPageAndDisposeDoesNothing) {
  GitRepo repo;
  repo.commit("One", "a.txt", "a\n");
  const std::string repo_id = add(repo);
  // Taken while the registry still works, so the later refusal of this id cannot be mistaken for
  // an unknown snapshot.
  auto held = core_->history().repository_history_snapshot_start(repo_id, 0);
  ASSERT_OK(held);
  try {
    // Unused by name, but the guard has to be alive when the exception is thrown, for its
    // destruction during unwinding breaks the lock.
    auto registry = core_->history().history_snapshots().lock();
    throw std::runtime_error("registry work failed");
  } catch (const std::runtime_error&) {
  }
  const std::string unavailable =
      "VNT-OPERATION-0001: the session registry is unavailable";
  EXPECT_EQ(outcome(core_->history().repository_history_snapshot_start(repo_id, 0)), unavailable);
  EXPECT_EQ(outcome(core_->history().repository_history_snapshot_page(repo_id, 0, 0, held->snapshot_id)),
            unavailable);
  // There is no result to inspect; the test holds if the call returns without throwing.
  core_->history().repository_history_snapshot_dispose(repo_id, held->snapshot_id);
}

TEST_F(HistorySnapshotTest, ExpiryFollowsTheInjectedClock) {
  auto now = std::chrono::steady_clock::time_point{};
  AppCoreOptions options;
  // Captured by reference, so moving the local variable forward moves the registry's time; a copy
  // would stay at the start.
  options.snapshot_clock = [&now] { return now; };
  // SetUp has already started a core with the default options, so it is started again here with
  // the test's clock.
  start(system_git("/usr/bin/git"), std::move(options));
  GitRepo repo;
  repo.commit("One", "a.txt", "a\n");
  const std::string repo_id = add(repo);
  auto page = core_->history().repository_history_snapshot_start(repo_id, 0);
  ASSERT_OK(page);
  // 301 s is just past the 300 s lifetime of a snapshot.
  now += std::chrono::seconds(301);
  EXPECT_EQ(code_of_page(repo_id, page->snapshot_id), "VNT-HISTORY-0002");
}

}  // namespace
}  // namespace vnt::core
