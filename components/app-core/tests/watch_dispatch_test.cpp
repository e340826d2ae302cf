#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "watching/watch_dispatch.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using testing::AppCoreTest;
using ::vnt::testing::GitRepo;

class WatchDispatchTest : public AppCoreTest {
 protected:
  void SetUp() override {
    repo_.commit("first", "a.txt", "one\n");
    start(system_git("/usr/bin/git"));
    catalogue("repo-1", repo_.root());
    catalogue("broken", dir_ / "not-a-repository");
    fs::create_directories(dir_ / "not-a-repository");
  }

  void catalogue(const std::string& id, const fs::path& folder) {
    discovery::open::OpenedRepository entry;
    entry.repository.id = id;
    entry.repository.display_name = id;
    entry.repository.path_alias = folder.string();
    entry.repository.last_activity_at = "2024-05-01T10:00:00Z";
    entry.canonical_hash = "hash-" + id;
    auto inserted = discovery::catalogue::insert_repository(core_->store(), entry);
    ASSERT_OK(inserted);
  }
  // What a watcher start leaves: the state that later changes are measured against.
  void baseline() {
    auto taken = core_->flight_recorder().record_baseline(
        git::GitContext{"/usr/bin/git", repo_.root(), false}, "repo-1");
    ASSERT_OK(taken);
  }
  WatchDispatch dispatch() const {
    return WatchDispatch{core_->flight_recorder(), core_->store(), core_->git_path(), sink_};
  }
  std::vector<std::string> titles() {
    return rows("SELECT title FROM flight_events WHERE repository_id = 'repo-1' ORDER BY rowid");
  }
  static flight::WatchNotice notice(std::string id, bool overflow = false) {
    return flight::WatchNotice{std::move(id), flight::WatchNoticeKind::GitMetadata, overflow};
  }
  static CoreEvent changed() {
    return RepositoryChanged{"repo-1", RepositoryChangeReason::ExternalChange};
  }

  GitRepo repo_;
};

TEST_F(WatchDispatchTest, AReportedChangeOrAFailedReconciliationIsAnnounced) {
  baseline();
  repo_.git({"branch", "topic"});

  dispatch_watch_notice(dispatch(), notice("uncatalogued"));
  WatchDispatch without_git = dispatch();
  without_git.git_path.reset();
  dispatch_watch_notice(without_git, notice("repo-1"));
  EXPECT_TRUE(sink_->events().empty());
  EXPECT_TRUE(titles().empty());

  // A reconciliation that fails cannot say what changed, so the page must read again.
  dispatch_watch_notice(dispatch(), notice("broken"));
  ASSERT_EQ(sink_->events(), (std::vector<CoreEvent>{RepositoryChanged{
                                 "broken", RepositoryChangeReason::ExternalChange}}));
  EXPECT_TRUE(titles().empty());
  const CoreEvent failed = sink_->events().front();

  dispatch_watch_notice(dispatch(), notice("repo-1"));
  EXPECT_EQ(sink_->events(), (std::vector<CoreEvent>{failed, changed()}));
  EXPECT_EQ(titles(), std::vector<std::string>{"Branch created: topic"});

  dispatch_watch_notice(dispatch(), notice("repo-1"));  // nothing moved since
  EXPECT_EQ(sink_->events().size(), 2u);

  // A watcher that lost track reconciles as an overflow: the exact changes were not seen.
  repo_.git({"tag", "v1"});
  dispatch_watch_notice(dispatch(), notice("repo-1", /*overflow=*/true));
  EXPECT_EQ(sink_->events(), (std::vector<CoreEvent>{failed, changed(), changed()}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Branch created: topic",
                                                "External changes detected (watcher overflow)"}));
}

TEST_F(WatchDispatchTest, AGitChildChangingAWatchedRepositoryReachesTheSink) {
  baseline();
  auto started = core_->watchers().watch("repo-1", repo_.root(), repo_.root() / ".git");
  ASSERT_OK(started);

  repo_.git({"branch", "topic"});

  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sink_->events().empty() && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto events = sink_->events();
  ASSERT_FALSE(events.empty());
  // The watcher may batch one change into several notices; each later one finds no change.
  for (const CoreEvent& event : events) EXPECT_EQ(event, changed());
  EXPECT_EQ(titles(), std::vector<std::string>{"Branch created: topic"});
}

// Every caller of the reconciliation that records a change announces it: a status read
// that wins the race against the watcher's quiet period takes the change into the baseline,
// and the watcher then finds nothing left to announce.
TEST_F(WatchDispatchTest, AStatusReadBeforeTheWatcherReconcilesLeavesTheChangeAnnouncedOnce) {
  baseline();
  auto watching = core_->watchers().watch("repo-1", repo_.root(), repo_.root() / ".git");
  ASSERT_OK(watching);

  repo_.commit("outside", "b.txt", "two\n");
  auto status = core_->repository_status("repo-1");
  ASSERT_OK(status);
  // Reported after the commit's notices: once it is seen, they have all been reconciled.
  repo_.git({"branch", "sentinel"});
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto sentinel_seen = [&] {
    const std::vector<std::string> seen = titles();
    return std::find(seen.begin(), seen.end(), "Branch created: sentinel") != seen.end();
  };
  while (!sentinel_seen() && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  ASSERT_TRUE(sentinel_seen());
  // One for the commit (whoever found it first), one for the sentinel.
  EXPECT_EQ(sink_->events(), (std::vector<CoreEvent>{changed(), changed()}));
}

// A change made after the page's last read and before the watcher starts goes into the
// watcher's first baseline; it is announced all the same, once.
TEST_F(WatchDispatchTest, AChangeBeforeTheWatcherStartsIsAnnouncedOnceItIsLive) {
  auto read = core_->repository_status("repo-1");
  ASSERT_OK(read);
  repo_.write("late.txt", "late\n");
  auto entry = discovery::catalogue::get_repository(core_->store(), "repo-1");
  ASSERT_OK(entry);
  ASSERT_TRUE(*entry);
  auto started = core_->start_repository_watcher(**entry);
  ASSERT_OK(started);
  EXPECT_EQ(sink_->events(), std::vector<CoreEvent>{changed()});

  // Unchanged since: a second start (after a stop) announces nothing.
  core_->watchers().unwatch("repo-1");
  auto again = core_->start_repository_watcher(**entry);
  ASSERT_OK(again);
  EXPECT_EQ(sink_->events(), std::vector<CoreEvent>{changed()});
}

}  // namespace
}  // namespace vnt::core
