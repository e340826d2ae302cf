// Operations and the flight listing on a repository of 10,000 files in folders of 100 with
// 200 commits, through AppCore as the commands reach it, each alternated with its bare side:
//   BM_PlanOperation     OperationOrchestrator::plan_operation of a "branch-create" (request
//                        checks, probes, preview, policies, the journal's reservation),
//                        against its probes: the Git children of one planning, recorded once
//                        and replayed bare. Goal: at most 1.2x.
//   BM_ExecuteOperation  Operations::operation_execute of that plan (claim, re-plan and compare,
//                        preconditions, state hashes, the step, postconditions, journal and
//                        flight event), against its one step, `git branch NAME`, started
//                        bare. Goal: at most 1.25x. Each plan is made, and each bare branch
//                        deleted, outside the timing.
//   BM_ExecuteOperationSettledIndex  the same on a repository of its own whose index was
//                        refreshed once, a second after its checkout, as the user's own Git
//                        leaves it. The first repository's index is written in the second of
//                        its files, so every status there (which takes no optional lock and
//                        so never refreshes it) hashes all 10,000 files again: about three
//                        times the status a repository in use costs.
//   BM_ExecuteOperationAfterOwnCheckout  the same on a repository whose 10,000 files the
//                        program itself checked out ("checkout" of main from a branch with no
//                        files, executed directly), once the refresh that checkout leaves for
//                        after its answer has run. Goal: at most 150 ms in all.
//   BM_ExecuteOperationChildren, BM_ExecuteOperationAfterOwnCheckoutChildren  the execution on
//                        the first repository and on the one checked out by the program,
//                        against every Git child it starts, replayed bare; the first run of
//                        each prints every child's median time.
//   BM_CommitAudited     Operations::operation_execute_direct of a commit with the policy audit
//                        sink installed on a signed-in device under an organization's
//                        policy (one signed event queued per commit), against the same
//                        commit with no sink. Goal: at most 1.05x. Each change is staged
//                        outside the timing.
//   BM_FlightList        Recovery::flight_list of the 100 newest of 500 events, against the
//                        same SELECT through SQLite's C interface, every column read. Goal:
//                        at most 1.2x.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/policy_audit.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/catalogue.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace {
namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kFiles = 10000, kCommits = 200, kEvents = 500;

class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

// How the repository's index was left: as the bare checkout wrote it (in the second of its
// files), refreshed by the user's Git a second later, or by the program's own checkout.
enum class IndexState { AsCheckedOut, SettledByGit, AfterOwnCheckout };

struct Fixture {
  explicit Fixture(IndexState index = IndexState::AsCheckedOut) {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    repo = folder.path() / "repo";
    vnt::bench::import_history(repo, kFiles, kCommits, 5);
    if (index == IndexState::SettledByGit) {
      // Git trusts an entry's stat data only when the index is newer than the file.
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      git(repo, {"update-index", "-q", "--refresh"});
    }
    if (index == IndexState::AfterOwnCheckout) {
      // A branch without files, from which the program checks out all of main's.
      const std::string empty_tree = git(repo, {"hash-object", "-t", "tree", "/dev/null"});
      const std::string empty = git(repo, {"commit-tree", empty_tree.substr(0, 40), "-m", "empty"});
      git(repo, {"checkout", "-q", "-b", "empty", empty.substr(0, 40)});
    }
    db_path = folder.path() / "data" / "vantorel" / "app.db";
    vnt::core::GitRuntimeResolution resolution;
    resolution.runtime = vnt::core::SelectedGitRuntime{
        vnt::bench::find_git(), "", vnt::core::GitRuntimeSource::System, false};
    auto built = vnt::core::AppCore::construct(db_path, std::move(resolution),
                                               std::make_shared<NullSink>());
    if (!built) throw std::runtime_error(built.error().fmt_display());
    core = std::move(*built);
    repo_id = vnt::bench::catalogue_folder(core->store(), *core->git_path(), repo);
    if (index == IndexState::AfterOwnCheckout) checkout_main();
    auto resolved = core->resolve_repository(repo_id);
    if (!resolved) throw std::runtime_error(resolved.error().fmt_display());
    ctx = resolved->context;
    for (int e = 0; e < kEvents; ++e) {
      vnt::flight::FlightEvent event;
      event.id = vnt::flight::new_flight_event_id();
      event.repository_id = repo_id;
      event.timestamp = "2024-01-01T00:" + std::to_string(10 + e / 60) + ":" +
                        std::to_string(10 + e % 50) + "Z";
      event.title = "Operation " + std::to_string(e);
      event.ref_movements = {{"refs/heads/main", std::string(40, 'a'), std::string(40, 'b')}};
      event.before_state_hash = std::string(64, 'c');
      event.after_state_hash = std::string(64, 'd');
      auto stored = core->flight_recorder().insert_event(event);
      if (!stored) throw std::runtime_error(stored.error().fmt_display());
    }
  }

  // Checks main out through the core and waits until the refresh it left for later ended.
  void checkout_main() {
    vnt::PlanOperationRequest request;
    request.request_id = "bench-checkout";
    request.repository_id = repo_id;
    request.type = vnt::OperationType::Checkout;
    request.intent = "checkout main";
    request.parameters = std::map<std::string, std::string>{{"ref", "main"}};
    auto done = core->operations().operation_execute_direct(request);
    if (!done || done->status != vnt::OperationStatus::Succeeded)
      throw std::runtime_error("the program's checkout failed");
    for (;;) {
      auto stored = vnt::journal::get_operation(core->store(), done->id);
      if (!stored || !*stored) throw std::runtime_error("the checkout left the journal");
      const auto& steps = (*stored)->executed_steps;
      if (steps.empty() || steps.back().step_type != "index-refresh")
        throw std::runtime_error("the checkout left no refresh for later");
      if (steps.back().status != vnt::StepStatus::Pending) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  vnt::PlanOperationRequest plan_request(const std::string& name) const {
    vnt::PlanOperationRequest request;
    request.request_id = "bench-" + name;
    request.repository_id = repo_id;
    request.type = vnt::OperationType::BranchCreate;
    request.intent = "create " + name;
    request.parameters = std::map<std::string, std::string>{{"name", name}};
    return request;
  }

  vnt::bench::TempFolder folder{"vnt-bench-operations"};
  fs::path repo, db_path;
  std::shared_ptr<vnt::core::AppCore> core;
  std::string repo_id;
  vnt::git::GitContext ctx;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The first run through a program path the process has not seen reads the repository's
// configuration for it (the guard's probes), which the timed side did long before: one
// planning through the recorder first, its children dropped, so that only what a request
// starts is recorded.
void warm_up(Fixture& f, const vnt::git::GitContext& recording, vnt::bench::GitRecorder& recorder) {
  static int n = 0;
  (void)f.core->orchestrator().plan_operation(recording, f.repo_id,
                                              f.plan_request("warm-" + std::to_string(++n)));
  recorder.take();
}

void BM_PlanOperation(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::GitRecorder recorder;
  vnt::git::GitContext recording = f.ctx;
  recording.git_executable = recorder.program();
  warm_up(f, recording, recorder);
  // The benchmark runner may call a benchmark more than once: every request id is new.
  static int n = 0;
  if (!f.core->orchestrator().plan_operation(recording, f.repo_id,
                                            f.plan_request("recorded-" + std::to_string(++n)))) {
    state.SkipWithError("the recorded planning failed");
    return;
  }
  const auto probes = recorder.take();
  state.counters["probes"] = static_cast<double>(probes.size());
  vnt::bench::alternate(
      state, [&] { vnt::bench::replay(probes, f.repo); },
      [&] {
        return static_cast<bool>(f.core->orchestrator().plan_operation(
            f.ctx, f.repo_id, f.plan_request("plan-" + std::to_string(++n))));
      });
}
BENCHMARK(BM_PlanOperation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void execute_against_branch(benchmark::State& state, Fixture& f) {
  static int n = 0;
  std::string operation_id, bare_branch;
  vnt::bench::alternate(
      state, [&] { git(f.repo, {"branch", bare_branch}); },
      [&] {
        auto executed = f.core->operations().operation_execute({operation_id, vnt::now_utc_text()});
        if (!executed)
          std::fprintf(stderr, "execution refused: %s\n", executed.error().fmt_display().c_str());
        else if (executed->status != vnt::OperationStatus::Succeeded)
          std::fprintf(stderr, "execution ended %s: %s\n",
                       std::string(vnt::json::enum_text(executed->status)).c_str(),
                       executed->redacted_error.value_or("").c_str());
        return executed && executed->status == vnt::OperationStatus::Succeeded;
      },
      [&] {
        // Made by the bare side of the round before; absent before the first round's one.
        if (!bare_branch.empty()) {
          vnt::bench::ChildOptions options;
          options.dir = f.repo;
          vnt::bench::run_child({"git", "branch", "-q", "-D", bare_branch}, options);
        }
        ++n;
        bare_branch = "bare-" + std::to_string(n);
        auto planned = f.core->operations().operation_plan(f.plan_request("run-" + std::to_string(n)));
        if (!planned) throw std::runtime_error(planned.error().fmt_display());
        operation_id = planned->operation_id.value_or("");
      });
}

void BM_ExecuteOperation(benchmark::State& state) { execute_against_branch(state, fixture()); }
BENCHMARK(BM_ExecuteOperation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void BM_ExecuteOperationSettledIndex(benchmark::State& state) {
  static Fixture settled(IndexState::SettledByGit);
  execute_against_branch(state, settled);
}
BENCHMARK(BM_ExecuteOperationSettledIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

Fixture& checked_out_fixture() {
  static Fixture checked_out(IndexState::AfterOwnCheckout);
  return checked_out;
}

void BM_ExecuteOperationAfterOwnCheckout(benchmark::State& state) {
  execute_against_branch(state, checked_out_fixture());
}
BENCHMARK(BM_ExecuteOperationAfterOwnCheckout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

// Where an execution's time goes: the same execution against every Git child it starts
// (recorded once through the orchestrator, then replayed bare; the replayed `git branch`
// finds its branch there after the first round and fails at once). The first run on each
// repository also prints each child's median time, the recorded branch deleted before each
// round so that its `git branch` does its work.
void execute_against_children(benchmark::State& state, Fixture& f) {
  vnt::bench::GitRecorder recorder;
  vnt::git::GitContext recording = f.ctx;
  recording.git_executable = recorder.program();
  warm_up(f, recording, recorder);
  static int n = 0;
  const std::string recorded_name = "recorded-run-" + std::to_string(++n);
  auto planned = f.core->operations().operation_plan(f.plan_request(recorded_name));
  if (!planned) {
    state.SkipWithError("the recorded planning failed");
    return;
  }
  recorder.take();
  auto executed = f.core->orchestrator().execute_operation(
      recording, f.repo_id, {planned->operation_id.value_or(""), vnt::now_utc_text()});
  if (!executed || executed->status != vnt::OperationStatus::Succeeded) {
    state.SkipWithError("the recorded execution failed");
    return;
  }
  const auto children = recorder.take();
  state.counters["children"] = static_cast<double>(children.size());
  std::size_t walks = 0;
  for (const auto& child : children)
    if (std::find(child.argv.begin(), child.argv.end(), "status") != child.argv.end()) ++walks;
  state.counters["walks"] = static_cast<double>(walks);
  static std::set<const Fixture*> reported;
  if (reported.insert(&f).second)
    vnt::bench::report_child_times("branch create", children, f.repo, 15, [&] {
      vnt::bench::ChildOptions options;
      options.dir = f.repo;
      vnt::bench::run_child({"git", "branch", "-q", "-D", recorded_name}, options);
    });
  std::string operation_id;
  vnt::bench::alternate(
      state, [&] { vnt::bench::replay(children, f.repo); },
      [&] {
        auto run = f.core->operations().operation_execute({operation_id, vnt::now_utc_text()});
        return run && run->status == vnt::OperationStatus::Succeeded;
      },
      [&] {
        auto next = f.core->operations().operation_plan(f.plan_request("traced-" + std::to_string(++n)));
        if (!next) throw std::runtime_error(next.error().fmt_display());
        operation_id = next->operation_id.value_or("");
      });
}

void BM_ExecuteOperationChildren(benchmark::State& state) {
  execute_against_children(state, fixture());
}
BENCHMARK(BM_ExecuteOperationChildren)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void BM_ExecuteOperationAfterOwnCheckoutChildren(benchmark::State& state) {
  execute_against_children(state, checked_out_fixture());
}
BENCHMARK(BM_ExecuteOperationAfterOwnCheckoutChildren)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

// A small repository of its own, on a core whose secret store is in memory, signed in as
// one account under the cached policy of one organization.
struct AuditedFixture {
  AuditedFixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    repo = folder.path() / "repo";
    vnt::bench::import_history(repo, 100, 10, 5);
    vnt::core::GitRuntimeResolution resolution;
    resolution.runtime = vnt::core::SelectedGitRuntime{
        vnt::bench::find_git(), "", vnt::core::GitRuntimeSource::System, false};
    vnt::core::AppCoreOptions options;
    options.credential_access = std::make_shared<vnt::credentials::MemoryCredentialAccess>();
    auto built = vnt::core::AppCore::construct(folder.path() / "data" / "vantorel" / "app.db",
                                               std::move(resolution),
                                               std::make_shared<NullSink>(), std::move(options));
    if (!built) throw std::runtime_error(built.error().fmt_display());
    core = std::move(*built);
    repo_id = vnt::bench::catalogue_folder(core->store(), *core->git_path(), repo);
    auto guard = vnt::store::lock_app_db(core->store());
    if (!guard) throw std::runtime_error(guard.error().fmt_display());
    auto seeded = (*guard)->execute_batch(
        R"(INSERT INTO settings VALUES ('cloud', 'profile', '{"userId":"u1"}', 'global');
           INSERT INTO settings VALUES ('cloud-policy', 'doc', '{"orgId":"org-1"}', 'cloud');
           INSERT INTO settings VALUES ('cloud-policy', 'expiresAt', '2999-01-01T00:00:00Z', 'cloud');)");
    if (!seeded) throw std::runtime_error(seeded.error().message);
    sink = std::make_shared<vnt::core::CorePolicyAuditSink>(
        std::shared_ptr<const vnt::cloud::CloudSync>(core, &core->cloud()));
  }

  vnt::bench::TempFolder folder{"vnt-bench-audited"};
  fs::path repo;
  std::shared_ptr<vnt::core::AppCore> core;
  std::string repo_id;
  std::shared_ptr<vnt::core::CorePolicyAuditSink> sink;
};

void BM_CommitAudited(benchmark::State& state) {
  static AuditedFixture f;
  static int n = 0;
  bool bare_ok = true;
  auto commit = [&] {
    vnt::PlanOperationRequest request;
    request.request_id = "commit-" + std::to_string(n);
    request.repository_id = f.repo_id;
    request.type = vnt::OperationType::Commit;
    request.intent = "commit " + std::to_string(n);
    request.parameters = std::map<std::string, std::string>{{"message", request.intent}};
    auto done = f.core->operations().operation_execute_direct(request);
    return done && done->status == vnt::OperationStatus::Succeeded;
  };
  vnt::bench::alternate(
      state,
      [&] {
        f.core->orchestrator().set_policy_audit_sink(nullptr);
        bare_ok = commit() && bare_ok;
      },
      [&] {
        f.core->orchestrator().set_policy_audit_sink(f.sink);
        return commit() && bare_ok;
      },
      [&] {
        ++n;
        vnt::bench::write_file(f.repo / "changed.txt", "change " + std::to_string(n) + "\n", "w");
        git(f.repo, {"add", "changed.txt"});
      });
  auto queued = vnt::cloud::audit::count_queued(f.core->store());
  state.counters["queued"] = queued ? static_cast<double>(*queued) : -1;
}
BENCHMARK(BM_CommitAudited)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_FlightList(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(f.db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open app.db");
    return;
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM flight_events WHERE repository_id = ?1 "
                     "ORDER BY timestamp DESC, id DESC LIMIT ?2",
                     -1, &select, nullptr);
  std::size_t bytes = 0;
  vnt::bench::alternate(
      state,
      [&] {
        sqlite3_bind_text(select, 1, f.repo_id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(select, 2, 100);
        while (sqlite3_step(select) == SQLITE_ROW)
          for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const unsigned char* text = sqlite3_column_text(select, c);
            if (text) bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, c));
          }
        sqlite3_reset(select);
      },
      [&] {
        auto listed = f.core->recovery().flight_list(f.repo_id, 100);
        return listed && listed->size() == 100;
      });
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_FlightList)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
