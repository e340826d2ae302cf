#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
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
  // What the reconciliations recorded as done outside the program.
  std::vector<std::string> outside_titles() {
    return rows(
        "SELECT title FROM flight_events WHERE repository_id = 'repo-1' AND initiator = 'external' "
        "ORDER BY rowid");
  }
  // Waits until a reconciliation recorded an event of this title; every notice caused before
  // the change it names has then been reconciled.
  void await_title(const std::string& title) {
    auto seen = [&] {
      const std::vector<std::string> all = titles();
      return std::find(all.begin(), all.end(), title) != all.end();
    };
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen() && std::chrono::steady_clock::now() < patience)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(seen()) << title;
  }
  static flight::WatchNotice notice(std::string id, bool overflow = false) {
    return flight::WatchNotice{std::move(id), flight::WatchNoticeKind::GitMetadata, overflow};
  }
  // The reasons of the repository's announcements among `events`, from `from` on.
  static std::vector<std::string> announced(const std::vector<CoreEvent>& events, std::size_t from) {
    std::vector<std::string> reasons;
    for (std::size_t i = from; i < events.size(); ++i)
      if (const auto* change = std::get_if<RepositoryChanged>(&events[i]);
          change && change->repository_id == "repo-1")
        reasons.emplace_back(repository_change_reason_name(change->reason));
    return reasons;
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

// A status read made before the watcher's quiet period ends neither swallows the change nor
// announces it a second time: the commit is announced once, and nothing of it comes after.
TEST_F(WatchDispatchTest, AStatusReadBeforeTheWatcherReconcilesLeavesTheChangeAnnouncedOnce) {
  baseline();
  auto watching = core_->watchers().watch("repo-1", repo_.root(), repo_.root() / ".git");
  ASSERT_OK(watching);

  // One Git process moves the branch: the watcher sees the change in one batch however busy
  // the machine is (an add and a commit apart are two changes, each rightly announced).
  const std::string tree = repo_.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
  const std::string outside = repo_.git({"commit-tree", tree, "-p", "HEAD", "-m", "outside"}).substr(0, 40);
  repo_.git({"update-ref", "-m", "outside", "HEAD", outside});
  auto status = core_->repositories().repository_status("repo-1");
  ASSERT_OK(status);
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sink_->events().empty() && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(sink_->events(), std::vector<CoreEvent>{changed()});

  // Made once the commit is announced, so it comes in a batch of its own: when it is seen,
  // a second announcement of the commit would have come before it.
  repo_.git({"branch", "sentinel"});
  auto sentinel_seen = [&] {
    const std::vector<std::string> seen = titles();
    return std::find(seen.begin(), seen.end(), "Branch created: sentinel") != seen.end();
  };
  // The sentinel's event is recorded before it is announced.
  while ((!sentinel_seen() || sink_->events().size() < 2) && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  ASSERT_TRUE(sentinel_seen());
  EXPECT_EQ(sink_->events(), (std::vector<CoreEvent>{changed(), changed()}));
}

// A file written and removed again within one quiet period leaves the watcher's baseline as
// it was, so its reconciliation finds nothing; a read made in between showed the file. That
// read brings the baseline up to what it showed, so the removal is announced like any change.
TEST_F(WatchDispatchTest, AChangeUndoneWithinOneBatchIsAnnouncedToAReadThatShowedIt) {
  repo_.commit("ignore noise", ".gitignore", "noise.log\n");
  baseline();
  auto watching = core_->watchers().watch("repo-1", repo_.root(), repo_.root() / ".git");
  ASSERT_OK(watching);

  // An ignored file written every 20 ms holds the watcher's batch open, as a busy editor
  // does, so the write, the read and the removal all fall within it.
  std::atomic<bool> noisy{true};
  std::thread noise([&] {
    for (int i = 0; noisy; ++i) {
      repo_.write("noise.log", std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::size_t before = sink_->events().size();
  repo_.write("late.txt", "late\n");
  auto shown = core_->repositories().repository_status("repo-1");
  fs::remove(repo_.root() / "late.txt");
  noisy = false;
  noise.join();
  ASSERT_OK(shown);
  ASSERT_EQ(shown->untracked.size(), 1u);

  // A branch made later is announced after the batch's reconciliation, which the removal's
  // announcement, if any, came from.
  repo_.git({"branch", "sentinel"});
  await_title("Branch created: sentinel");
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (announced(sink_->events(), before).size() < 2 && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(announced(sink_->events(), before).size(), 2u)
      << "the removal of the file the read showed was never announced";
  auto now = core_->repositories().repository_status("repo-1");
  ASSERT_OK(now);
  EXPECT_TRUE(now->untracked.empty());
}

// A change made after the page's last read and before the watcher starts goes into the
// watcher's first baseline; it is announced all the same, once.
TEST_F(WatchDispatchTest, AChangeBeforeTheWatcherStartsIsAnnouncedOnceItIsLive) {
  auto read = core_->repositories().repository_status("repo-1");
  ASSERT_OK(read);
  repo_.write("late.txt", "late\n");
  auto entry = discovery::catalogue::get_repository(core_->store(), "repo-1");
  ASSERT_OK(entry);
  ASSERT_TRUE(*entry);
  auto started = core_->repositories().start_repository_watcher(**entry);
  ASSERT_OK(started);
  EXPECT_EQ(sink_->events(), std::vector<CoreEvent>{changed()});

  // Unchanged since: a second start (after a stop) announces nothing.
  core_->watchers().unwatch("repo-1");
  auto again = core_->repositories().start_repository_watcher(**entry);
  ASSERT_OK(again);
  EXPECT_EQ(sink_->events(), std::vector<CoreEvent>{changed()});
}

// The page tells its own operation's change from any other by the operation's id: an
// executed operation (direct, planned, or a replay of a direct one) announces its id; a
// change found outside the program names none.
TEST_F(WatchDispatchTest, AnOperationsAnnouncementNamesItAndAnOutsideChangeNamesNone) {
  auto entry = discovery::catalogue::get_repository(core_->store(), "repo-1");
  ASSERT_OK(entry);
  ASSERT_TRUE(*entry);
  auto watching = core_->repositories().start_repository_watcher(**entry);
  ASSERT_OK(watching);
  auto branch_create = [](const std::string& request_id, const std::string& name) {
    PlanOperationRequest request;
    request.request_id = request_id;
    request.repository_id = "repo-1";
    request.type = OperationType::BranchCreate;
    request.intent = "create " + name;
    request.parameters = std::map<std::string, std::string>{{"name", name}};
    return request;
  };
  auto planned_then_executed = [&](const std::string& name) -> Result<OperationRecord> {
    VNT_TRY(auto preview, core_->operations().operation_plan(branch_create("req-" + name, name)));
    return core_->operations().operation_execute({preview.operation_id.value_or(""),
                                     core_->orchestrator().now_text()});
  };
  struct Run {
    const char* name;
    std::function<Result<OperationRecord>()> run;
  };
  const std::vector<Run> runs = {
      {"direct", [&] { return core_->operations().operation_execute_direct(branch_create("req-d", "direct")); }},
      {"planned", [&] { return planned_then_executed("planned"); }},
      {"replayed", [&] { return core_->operations().operation_execute_direct(branch_create("req-d", "direct")); }},
  };
  std::string first_direct;
  for (const Run& run : runs) {
    const std::size_t before = sink_->events().size();
    auto record = run.run();
    ASSERT_OK(record);
    if (first_direct.empty()) first_direct = record->id;
    std::vector<std::optional<std::string>> ids;
    const std::vector<CoreEvent> events = sink_->events();
    for (std::size_t i = before; i < events.size(); ++i)
      if (const auto* change = std::get_if<RepositoryChanged>(&events[i]);
          change && change->reason == RepositoryChangeReason::OperationCompleted)
        ids.push_back(change->operation_id);
    EXPECT_EQ(ids, std::vector<std::optional<std::string>>{record->id}) << run.name;
  }
  EXPECT_EQ(std::get<RepositoryChanged>(sink_->events().back()).operation_id, first_direct)
      << "a replay names the operation it answers";

  const std::size_t before = sink_->events().size();
  repo_.git({"branch", "outside"});
  await_title("Branch created: outside");
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sink_->events().size() == before && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<CoreEvent> events = sink_->events();
  ASSERT_GT(events.size(), before);
  for (std::size_t i = before; i < events.size(); ++i) EXPECT_EQ(events[i], changed());
}

// A repository added after launch is watched from the moment it is catalogued: the page may
// show it from its stored tabs without opening it, and must never read a monitored
// repository as not watched with no error. An outside commit is then announced, once.
TEST_F(WatchDispatchTest, ARepositoryAddedToTheCatalogueIsWatchedAtOnce) {
  GitRepo added_repo;
  added_repo.commit("first", "b.txt", "one\n");
  auto added = core_->repositories().catalogue_add(added_repo.root().string());
  ASSERT_OK(added);
  ASSERT_TRUE(added->monitoring_enabled);
  auto state = core_->recovery().flight_recorder_state(added->id);
  ASSERT_OK(state);
  EXPECT_TRUE(state->watching || state->watcher_starting) << "added but not watched";
  EXPECT_FALSE(state->watcher_error) << *state->watcher_error;
  EXPECT_TRUE(sink_->events().empty()) << "nothing changed since the repository was added";

  auto announced_for_added = [&] {
    std::size_t n = 0;
    for (const CoreEvent& event : sink_->events())
      if (const auto* change = std::get_if<RepositoryChanged>(&event); change && change->repository_id == added->id) {
        EXPECT_EQ(*change, (RepositoryChanged{added->id, RepositoryChangeReason::ExternalChange}));
        ++n;
      }
    return n;
  };
  auto await_announcements = [&](std::size_t count) {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (announced_for_added() < count && std::chrono::steady_clock::now() < patience)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // One Git process moves the branch, so the watcher sees it in one batch.
  const std::string tree = added_repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
  const std::string outside =
      added_repo.git({"commit-tree", tree, "-p", "HEAD", "-m", "outside"}).substr(0, 40);
  added_repo.git({"update-ref", "-m", "outside", "HEAD", outside});
  await_announcements(1);
  ASSERT_EQ(announced_for_added(), 1u);
  // A branch made once the commit is announced comes in a batch of its own: when it is
  // announced, a second announcement of the commit would have come before it.
  added_repo.git({"branch", "sentinel"});
  await_announcements(2);
  EXPECT_EQ(announced_for_added(), 2u);

  // A bare repository has nothing to watch: added, it reports no watcher and no failure.
  const fs::path bare = dir_ / "bare.git";
  added_repo.git({"clone", "-q", "--bare", added_repo.root().string(), bare.string()});
  auto bare_added = core_->repositories().catalogue_add(bare.string());
  ASSERT_OK(bare_added);
  auto bare_state = core_->recovery().flight_recorder_state(bare_added->id);
  ASSERT_OK(bare_state);
  EXPECT_FALSE(bare_state->watching || bare_state->watcher_starting || bare_state->watcher_error);
}

// A scan right after an outside change, before the live watcher's quiet period ends, finds
// the change: the scan records it first, and it is announced once.
TEST_F(WatchDispatchTest, ADoctorScanRightAfterAnOutsideChangeFindsIt) {
  const std::string first = repo_.head();
  auto entry = discovery::catalogue::get_repository(core_->store(), "repo-1");
  ASSERT_OK(entry);
  ASSERT_TRUE(*entry);
  auto watching = core_->repositories().start_repository_watcher(**entry);
  ASSERT_OK(watching);
  repo_.git({"branch", "topic", first});
  await_title("Branch created: topic");
  // The change is recorded before it is announced: the count starts after its announcement.
  const auto announced_once = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (announced(sink_->events(), 0).empty() && std::chrono::steady_clock::now() < announced_once)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(announced(sink_->events(), 0), std::vector<std::string>{"external-change"});
  const std::size_t before = sink_->events().size();

  repo_.git({"branch", "-D", "topic"});
  auto report = core_->doctor().doctor_scan("repo-1", false);
  ASSERT_OK(report);
  bool found = false;
  for (const auto& group : report->groups)
    for (const auto& finding : group.findings) found = found || finding.title == "Branch deleted: topic";
  EXPECT_TRUE(found) << "the scan missed the branch deleted just before it";

  repo_.git({"branch", "sentinel"});
  await_title("Branch created: sentinel");
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (announced(sink_->events(), before).size() < 2 && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(announced(sink_->events(), before),
            (std::vector<std::string>{"external-change", "external-change"}))
      << "the deletion, then the sentinel";
  EXPECT_EQ(outside_titles().back(), "Branch created: sentinel");
}

// The core's own writes that do not run through the executor (repairs, maintenance, bisect,
// conflict resolution), with the watcher live: the watcher finds nothing of them to report as
// outside work, and each is announced once, by the command itself.
TEST_F(WatchDispatchTest, TheCoresOwnWritesLeaveNoOutsideEventAndAreAnnouncedOnce) {
  const std::string first = repo_.head();
  repo_.commit("second", "a.txt", "two\n");
  repo_.commit("third", "a.txt", "three\n");
  const std::string bad = repo_.commit("fourth", "a.txt", "four\n");
  repo_.git({"config", "user.name", "Own Work"});
  repo_.git({"config", "user.email", "own@example.com"});
  auto entry = discovery::catalogue::get_repository(core_->store(), "repo-1");
  ASSERT_OK(entry);
  ASSERT_TRUE(*entry);
  auto watching = core_->repositories().start_repository_watcher(**entry);
  ASSERT_OK(watching);

  struct Write {
    const char* name;
    std::function<void()> prepare;  // outside work the command then takes up
    std::function<std::string()> run;  // "ok", or what failed
  };
  auto deleted_branch_group = [&]() -> std::string {
    auto report = core_->doctor().doctor_scan("repo-1", false);
    if (!report) return {};
    for (const auto& group : report->groups)
      for (const auto& finding : group.findings)
        if (finding.title == "Branch deleted: topic") return group.id;
    return {};
  };
  const std::vector<Write> writes = {
      {"bisect start", {},
       [&] { return testing::outcome(core_->history().bisect_start("repo-1", first, bad)); }},
      {"bisect mark", {},
       [&] { return testing::outcome(core_->history().bisect_next("repo-1", history_tools::BisectVerdict::Good)); }},
      {"bisect reset", {}, [&] { return testing::outcome(core_->history().bisect_reset("repo-1")); }},
      {"repair of a deleted branch",
       [&] {
         repo_.git({"branch", "topic", first});
         await_title("Branch created: topic");
         repo_.git({"branch", "-D", "topic"});
         await_title("Branch deleted: topic");
       },
       [&] {
         return testing::outcome(
             core_->doctor().repair_run("repo-1", deleted_branch_group(), "deleted-branch-recovery"));
       }},
      {"maintenance",
       [&] {
         auto scanned = core_->doctor().doctor_scan("repo-1", false);
         ASSERT_OK(scanned);
       },
       [&] { return testing::outcome(core_->doctor().maintenance_run("repo-1", "maint-commit-graph")); }},
      {"conflict resolution",
       [&] {
         repo_.git({"checkout", "-q", "-b", "side", first});
         repo_.commit("side", "a.txt", "side\n");
         repo_.git({"checkout", "-q", "main"});
         const auto merged = repo_.git_result({"merge", "-q", "side"});
         ASSERT_NE(merged.exit_code, 0) << "the merge should stop on a conflict";
         repo_.git({"update-ref", "refs/sentinels/conflict", "HEAD"});
         await_title("Ref created: refs/sentinels/conflict");
       },
       [&] {
         auto file = core_->repositories().repository_conflict_file("repo-1", "a.txt");
         if (!file) return testing::outcome(file);
         return testing::outcome(core_->operations().repository_resolve_conflict(
             "repo-1", git::ConflictResolutionRequest{"a.txt", file->state_token,
                                                      git::ResolveUseOurs{}}));
       }},
  };

  // Two outside changes, one after the other is recorded: a reconciliation records all it
  // found before the next one starts, so once the second is recorded every notice caused
  // before the first has been reconciled in full, and nothing more is being recorded.
  auto settle = [&](const std::string& tag) {
    std::vector<std::string> made;
    for (const char* step : {"-1", "-2"}) {
      const std::string sentinel = "refs/sentinels/" + tag + step;
      repo_.git({"update-ref", sentinel, "HEAD"});
      await_title("Ref created: " + sentinel);
      made.push_back("Ref created: " + sentinel);
    }
    return made;
  };
  auto completed = [&] {
    const std::vector<std::string> reasons = announced(sink_->events(), 0);
    return std::count(reasons.begin(), reasons.end(), "operation-completed");
  };

  int round = 0;
  for (const Write& write : writes) {
    ++round;
    if (write.prepare) write.prepare();
    ASSERT_FALSE(HasFatalFailure()) << write.name;
    settle("before-" + std::to_string(round));
    const std::size_t outside_before = outside_titles().size();
    const auto completed_before = completed();

    ASSERT_EQ(write.run(), "ok") << write.name;

    const std::vector<std::string> sentinels = settle("after-" + std::to_string(round));
    const std::vector<std::string> outside = outside_titles();
    EXPECT_EQ(std::vector<std::string>(outside.begin() + outside_before, outside.end()), sentinels)
        << write.name << ": the watcher reported the program's own work";
    EXPECT_EQ(completed() - completed_before, 1) << write.name;
  }
}

}  // namespace
}  // namespace vnt::core
