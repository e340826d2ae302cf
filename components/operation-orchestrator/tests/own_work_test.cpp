// The program's own operations, with the repository's watcher live: the watcher must find
// nothing of them to report as outside work, and each is announced once (by the operation's
// own ending), whatever its type and whether it was confirmed or run directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orchestrator_test_support.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::orchestrator {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::RecordingSink;
using testing::TempDir;

constexpr const char* kRepo = "repo-a";
// The orchestrator's clock and the execute requests use this same instant, so no time passes
// between planning and running.
constexpr std::string_view kNow = "2026-03-01T12:00:00Z";

// The application core's dispatch thread in small: reconciles each notice and keeps what
// the reconciliations found and how many reported a change.
class Dispatch {
 public:
  // The thread works on its own copy of the recorder, which shares the baselines with the
  // original. A baseline recorded by the test or by an operation is therefore what the next
  // reconciliation compares with.
  Dispatch(const flight::FlightRecorder& recorder, git::GitContext ctx)
      : thread_([this, recorder, ctx] {
          flight::run_watch_dispatch(notices_, [&](const flight::WatchNotice& notice) {
            auto outcome = recorder.reconcile_external_changes(
                ctx, notice.repository_id, flight::ReconcileTrigger::WatcherEvent);
            // Taken only after the reconciliation, so a test that reads the counters does not wait
            // for git.
            std::lock_guard lock(mutex_);
            if (!outcome) {
              ++failed_;
              return;
            }
            // Counts reconciliations, not events: one that finds three events adds one here and
            // three titles. Both are updated under one lock, so whoever sees a title also sees its
            // count.
            if (outcome->changed) ++changed_;
            for (const flight::FlightEvent& event : outcome->events) titles_.push_back(event.title);
          });
        }) {}
  // Closing the queue is what ends the dispatch loop, so it has to come before the join. The join
  // in turn must finish before the members the thread uses are destroyed.
  ~Dispatch() {
    notices_.close();
    thread_.join();
  }
  const flight::NoticeQueue& notices() const { return notices_; }
  int changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
  }
  int failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  std::vector<std::string> titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
  }

 private:
  flight::NoticeQueue notices_;
  mutable std::mutex mutex_;
  int changed_ = 0;
  int failed_ = 0;
  std::vector<std::string> titles_;
  // Declared last, because the thread starts while it is being constructed and uses the queue, the
  // mutex and the counters above.
  std::thread thread_;
};

// An operation with no prepare function works on what the ones before it left. The direct flag
// chooses between running at once and planning first, then executing the planned id.
struct OwnOperation {
  const char* name;
  OperationType type;
  ParameterMap parameters;
  std::function<void(GitRepo&)> prepare;
  bool direct;
};

TEST(OwnWork, TheWatcherFindsNoOwnOperationAndEachIsAnnouncedOnce) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.commit("second", "b.txt", "b\n");
  // The program's commits take the repository's own identity.
  repo.git({"config", "user.name", "Own Work"});
  repo.git({"config", "user.email", "own@example.com"});
  TempDir data;
  auto sink = std::make_shared<RecordingSink>();
  testing::OrchestratorBackend backend(data.path(), std::string(kNow), sink);
  const git::GitContext ctx{"git", repo.root(), false};

  // Declared before the watchers, so that they are destroyed first and cannot post to a queue that
  // is gone.
  Dispatch dispatch(*backend.recorder, ctx);
  flight::RepositoryWatchers watchers(dispatch.notices());
  // The baseline comes before the watch, so that the first notice already has a state to compare
  // with.
  ASSERT_CALL_OK(backend.recorder->record_baseline(ctx, kRepo));
  ASSERT_CALL_OK(watchers.watch(kRepo, repo.root(), repo.root() / ".git"));

  // The order matters, as each entry builds on the last. The staged b.txt is unstaged and then
  // discarded, which leaves the tree as committed; topic is created, switched to and committed on;
  // the stash puts the change to a.txt away before the switch back to main.
  const std::vector<OwnOperation> operations = {
      {"stage", OperationType::Stage, {{"paths", "b.txt"}},
       [](GitRepo& r) { r.write("b.txt", "b changed\n"); }, true},
      {"unstage", OperationType::Unstage, {{"paths", "b.txt"}}, {}, false},
      {"discard", OperationType::Discard, {{"paths", "b.txt"}}, {}, false},
      {"branch create", OperationType::BranchCreate, {{"name", "topic"}}, {}, false},
      {"switch", OperationType::SwitchBranch, {{"ref", "topic"}}, {}, false},
      {"commit", OperationType::Commit, {{"message", "third"}},
       [](GitRepo& r) {
         r.write("c.txt", "c\n");
         r.git({"add", "c.txt"});
       },
       false},
      {"tag", OperationType::TagCreate, {{"name", "v1"}}, {}, true},
      {"stash", OperationType::StashCreate, {{"message", "wip"}},
       [](GitRepo& r) { r.write("a.txt", "a changed\n"); }, false},
      {"switch back", OperationType::SwitchBranch, {{"ref", "main"}}, {}, false},
  };

  int round = 0;
  for (const OwnOperation& operation : operations) {
    ++round;
    if (operation.prepare) {
      operation.prepare(repo);
      // What the test itself did is outside work: let the watcher see it first.
      ASSERT_CALL_OK(backend.recorder->record_baseline(ctx, kRepo));
    }
    // The counters run on through all rounds, so each round compares with their values from before
    // its operation.
    const int changed_before = dispatch.changed();
    const std::size_t titles_before = dispatch.titles().size();
    const std::size_t announced_before = sink->changed().size();

    const std::string request_id = "req-" + std::to_string(round);
    PlanOperationRequest request{request_id, kRepo, operation.type, operation.name,
                                 operation.parameters};
    // The result type is spelled out because the body can leave in several ways: with the direct
    // result, with a planning error passed on by VNT_TRY, or with the executed record.
    Result<OperationRecord> executed = [&]() -> Result<OperationRecord> {
      if (operation.direct)
        return backend.orchestrator->execute_direct_operation(ctx, kRepo, request);
      VNT_TRY(OperationPreview preview, backend.orchestrator->plan_operation(ctx, kRepo, request));
      return backend.orchestrator->execute_operation(
          ctx, kRepo, {preview.operation_id.value_or(""), std::string(kNow)});
    }();
    ASSERT_OK(executed) << operation.name;
    ASSERT_EQ(executed->status, OperationStatus::Succeeded)
        << operation.name << ": " << executed->redacted_error.value_or("");

    // An outside change after the operation: once the watcher reported it, every notice
    // the operation caused has been reconciled before it.
    const std::string sentinel = "refs/sentinels/" + std::to_string(round);
    // Git is called directly here, past the orchestrator, so the watcher has to report it. The
    // round number makes the ref new each time; an existing one would not be reported as created.
    repo.git({"update-ref", sentinel, "HEAD"});
    const std::string sentinel_title = "Ref created: " + sentinel;
    // If the title never comes, the loop ends after a minute and the comparison below fails with
    // the titles that did arrive, instead of hanging.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto seen = [&] {
      const std::vector<std::string> titles = dispatch.titles();
      return std::find(titles.begin(), titles.end(), sentinel_title) != titles.end();
    };
    while (!seen() && std::chrono::steady_clock::now() < patience)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const std::vector<std::string> titles = dispatch.titles();
    EXPECT_EQ(std::vector<std::string>(titles.begin() + titles_before, titles.end()),
              std::vector<std::string>{sentinel_title})
        << operation.name << ": the watcher reported the program's own work";
    // The one reconciliation that found a change is the sentinel's. A second would mean that the
    // operation was also taken for outside work, even if it added no title.
    EXPECT_EQ(dispatch.changed() - changed_before, 1) << operation.name;
    // The sink hears only from the orchestrator, so the sentinel does not count here: the single
    // announcement is the operation's own.
    EXPECT_EQ(sink->changed().size() - announced_before, 1u) << operation.name;
    // Starts the next round from a state that includes the sentinel ref.
    ASSERT_CALL_OK(backend.recorder->record_baseline(ctx, kRepo));
  }
  // A failed reconciliation adds neither a title nor a change, so without this check it could pass
  // for a quiet watcher.
  EXPECT_EQ(dispatch.failed(), 0);
}

// The state the steps left is read once: it is the flight event's state after and, as the
// work ends, the baseline, which a later reconciliation then compares with.
TEST(OwnWork, AnExecutionReadsTheStateItLeftOnce) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  TempDir data;
  testing::OrchestratorBackend backend(data.path(), std::string(kNow));
  // Records each git command, which lets the test count reads instead of inferring them from
  // results.
  testing::ScriptedGit git;
  const git::GitContext ctx = testing::context_for(git, repo.root());
  ASSERT_CALL_OK(backend.recorder->record_baseline(ctx, kRepo));
  PlanOperationRequest request{"req-1", kRepo, OperationType::BranchCreate, "topic",
                               ParameterMap{{"name", "topic"}}};
  auto preview = backend.orchestrator->plan_operation(ctx, kRepo, request);
  ASSERT_OK(preview);
  // Drops the commands of the baseline and of planning, so that only those of the execution are
  // counted.
  git.clear_calls();
  auto executed = backend.orchestrator->execute_operation(
      ctx, kRepo, {preview->operation_id.value_or(""), std::string(kNow)});
  ASSERT_OK(executed);
  ASSERT_EQ(executed->status, OperationStatus::Succeeded);
  // Listing the refs stands for one reading of the repository's state. A third would mean that the
  // event and the baseline each read the final state for themselves.
  std::size_t snapshots = 0;
  for (const auto& call : git.calls())
    if (!call.empty() && call[0] == "for-each-ref") ++snapshots;
  EXPECT_EQ(snapshots, 2u) << "one state before the steps, one after them";
  auto events = backend.recorder->list_events(kRepo, 10);
  ASSERT_OK(events);
  ASSERT_EQ(events->size(), 1u);
  // The equal hashes show that the event and the baseline describe the same state, so the
  // reconciliation below finds no difference.
  EXPECT_EQ(backend.recorder->baseline_hash(kRepo), (*events)[0].after_state_hash);
  auto outcome = backend.recorder->reconcile_external_changes(ctx, kRepo,
                                                              flight::ReconcileTrigger::ExplicitCheck);
  ASSERT_OK(outcome);
  EXPECT_FALSE(outcome->changed);
}

}  // namespace
}  // namespace vnt::orchestrator
