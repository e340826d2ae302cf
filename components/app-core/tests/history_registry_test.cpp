// The snapshot registry on its own, with a hand-driven clock: page cutting, capacity and
// lifetime, tombstones, disposal, and a lock left broken.
#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/history_snapshots.h"

namespace vnt::core {
namespace {

using testing::outcome;
using namespace std::chrono_literals;

// Commit i gets the oid "c" plus i, so the first oid on a page tells which offset the page was cut
// from. The count must not be negative, because the cast to size_t would make it enormous.
std::vector<git::CommitSummary> commits(int count) {
  std::vector<git::CommitSummary> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)].oid = "c" + std::to_string(i);
  return out;
}

class HistoryRegistryTest : public ::testing::Test {
 protected:
  // Gives back an empty id when creation fails, so the failure is reported without reading a page
  // that is not there.
  std::string start(const std::string& repo = "repo-a", int count = 3) {
    auto page = registry_.create(repo, "fp", commits(count), 0);
    EXPECT_OK(page);
    return page ? page->snapshot_id : std::string();
  }
  // Reads from offset 0 with limit 0, a pair that is valid even for an empty snapshot, so an error
  // code here speaks of the id and not of the paging.
  std::string page_code(const std::string& id, const std::string& repo = "repo-a") {
    auto page = registry_.page(repo, id, 0, 0);
    return page ? "ok" : page.error().code;
  }

  // Declared ahead of registry_ so that it is initialised before the clock lambda can read it.
  // Time stands still until a test adds to it.
  std::chrono::steady_clock::time_point now_{};
  HistorySnapshotRegistry registry_{[this] { return now_; }};
};

TEST(HistoryPageTest, CutsTheSnapshot) {
  const auto all = commits(50);
  struct Case {
    std::uint32_t offset, limit;
    std::size_t size;
    std::optional<std::uint32_t> next;
  };
  // Limit 0 takes all that is left. {40, 20} would end at 60, past the 50 commits, so it yields 10
  // and no next offset, while {10, 1} ends at 11 and names 11. Offset 50 equals the total and is
  // still a valid, empty page.
  const std::vector<Case> cases = {
      {0, 0, 50, std::nullopt}, {0, 20, 20, 20},  {40, 20, 10, std::nullopt},
      {50, 0, 0, std::nullopt}, {50, 5, 0, std::nullopt}, {49, 1000, 1, std::nullopt},
      {10, 1, 1, 11},
  };
  for (const Case& c : cases) {
    auto page = build_history_page("s", all, c.offset, c.limit);
    ASSERT_OK(page);
    EXPECT_EQ(page->commits.size(), c.size) << c.offset << "/" << c.limit;
    EXPECT_EQ(page->next_offset, c.next) << c.offset << "/" << c.limit;
    EXPECT_EQ(page->offset, c.offset);
    EXPECT_EQ(page->total_commits, 50u);
    // The rows at offset 50 give an empty page, on which front() would be undefined.
    if (c.size) {
      EXPECT_EQ(page->commits.front().oid, "c" + std::to_string(c.offset));
    }
  }
  auto past = build_history_page("s", all, 51, 0);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().code, "VNT-HISTORY-0005");
  EXPECT_EQ(past.error().what_happened,
            "Offset 51 is past the 50 commits captured in this immutable history snapshot.");
  // The limit is judged by its own value: 1001 is refused although the snapshot holds just 50
  // commits, while 1000 passed in the table above.
  EXPECT_EQ(outcome(build_history_page("s", all, 0, 1001)),
            "VNT-OPERATION-0002: history page limit must be 0 (the complete bounded snapshot) "
            "or between 1 and 1000");
  // Offset 0 equals the total of an empty history, so it is in range like offset 50 of 50.
  auto empty = build_history_page("s", {}, 0, 0);
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->commits.empty());
  EXPECT_FALSE(empty->next_offset);
}

TEST_F(HistoryRegistryTest, LivesThreeHundredSecondsWhateverIsRead) {
  const std::string id = start();
  // The reads at 200 s and 299 s must not renew the lifetime; if they did, the read at 300 s would
  // still succeed.
  now_ += 200s;
  EXPECT_EQ(page_code(id), "ok");
  auto fingerprint = registry_.fingerprint_of("repo-a", id);
  ASSERT_OK(fingerprint);
  EXPECT_EQ(*fingerprint, "fp");
  now_ += 99s;
  EXPECT_EQ(page_code(id), "ok");
  now_ += 1s;  // 300 s after creation: its expiry time has come
  EXPECT_EQ(page_code(id), "VNT-HISTORY-0002");
  EXPECT_EQ(registry_.fingerprint_of("repo-a", id).error().code, "VNT-HISTORY-0002");
  EXPECT_EQ(registry_.live_count(), 0u);
}

TEST_F(HistoryRegistryTest, AFifthSnapshotEvictsTheEarliest) {
  std::vector<std::string> ids;
  // The five are created at seconds 0 to 4, far below the 300 s lifetime, so the loss of ids[0]
  // comes from the capacity of four. The step gives each its own creation time, which makes the
  // earliest one unambiguous.
  for (int i = 0; i < 5; ++i) {
    ids.push_back(start());
    now_ += 1s;
  }
  EXPECT_EQ(registry_.live_count(), 4u);
  EXPECT_EQ(page_code(ids[0]), "VNT-HISTORY-0002");
  for (int i = 1; i < 5; ++i) EXPECT_EQ(page_code(ids[static_cast<std::size_t>(i)]), "ok");
}

TEST_F(HistoryRegistryTest, InvalidationIsRememberedAsChanged) {
  const std::string id = start();
  registry_.invalidate("repo-b", id);  // not this repository's: left alone
  EXPECT_EQ(page_code(id), "ok");
  registry_.invalidate("repo-a", id);
  EXPECT_EQ(page_code(id), "VNT-HISTORY-0003");
  // Read again because the first answer must not use up the tombstone.
  EXPECT_EQ(page_code(id), "VNT-HISTORY-0003");

  // Expired meanwhile but not yet purged: invalidation still marks it changed.
  const std::string late = start();
  // No read comes between this step and the invalidation, since a read now would already answer
  // VNT-HISTORY-0002.
  now_ += 400s;
  registry_.invalidate("repo-a", late);
  EXPECT_EQ(page_code(late), "VNT-HISTORY-0003");
}

TEST_F(HistoryRegistryTest, DisposalLeavesNoTrace) {
  const std::string id = start();
  registry_.dispose("repo-b", id);
  EXPECT_EQ(page_code(id), "ok");
  // A snapshot asked for through the wrong repository gets the same code as an id that was never
  // made.
  EXPECT_EQ(page_code(id, "repo-b"), "VNT-HISTORY-0001");
  registry_.dispose("repo-a", id);
  EXPECT_EQ(page_code(id), "VNT-HISTORY-0001");
  // Disposing twice, or disposing an unknown id, has to pass quietly.
  registry_.dispose("repo-a", id);
  registry_.dispose("repo-a", "never-made");

  const std::string expired = start();
  now_ += 300s;
  EXPECT_EQ(page_code(expired), "VNT-HISTORY-0002");
  registry_.dispose("repo-a", expired);  // also forgets the tombstone
  EXPECT_EQ(page_code(expired), "VNT-HISTORY-0001");
  EXPECT_EQ(registry_.tombstone_count(), 0u);
}

TEST_F(HistoryRegistryTest, KeepsAtMostSixteenTombstonesDroppingTheEarliest) {
  std::vector<std::string> ids;
  // Each snapshot is invalidated before the next is made, so the limit of four live ones plays no
  // part. Of 17 tombstones one must go, and ids[0] falls back to the unknown-id code.
  for (int i = 0; i < 17; ++i) {
    ids.push_back(start());
    registry_.invalidate("repo-a", ids.back());
    now_ += 1s;
  }
  EXPECT_EQ(registry_.tombstone_count(), 16u);
  EXPECT_EQ(page_code(ids[0]), "VNT-HISTORY-0001");
  EXPECT_EQ(page_code(ids[1]), "VNT-HISTORY-0003");
}

TEST(HistorySnapshotsLockTest, ALockLeftByAnExceptionStaysBroken) {
  HistorySnapshots snapshots;
  {
    // This guard ends with its scope in the ordinary way, so the next lock still succeeds.
    auto first = snapshots.lock();
    ASSERT_OK(first);
  }
  try {
    auto held = snapshots.lock();
    ASSERT_OK(held);
    // The guard is destroyed while the exception unwinds the stack, and that is what breaks the
    // lock for later callers.
    throw std::runtime_error("registry work failed");
  } catch (const std::runtime_error&) {
  }
  auto broken = snapshots.lock();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(broken.error().summary, "The history snapshot could not be completed.");
  EXPECT_EQ(broken.error().what_happened, "the session registry is unavailable");
}

}  // namespace
}  // namespace vnt::core
