// Restoring "complete" from a standard capsule of a 100,000-file repository after a hard reset
// to the previous commit threw away 1,000 unstaged and 100 staged changes; 200 untracked files
// of 4 KiB stay on disk. Against the bare commands doing the same work: `git update-ref` of
// the branch, `git read-tree -u --reset` of the captured index's tree, `git apply` of the
// capsule's patch and `tar -xf` of its archive. The restore also verifies the capsule and
// takes its own fresh standard capsule first and checks the repository's status at the end,
// which the baseline does not. Both sides run in every iteration (the ratio counter is the
// median of ours/bare); wall time, the machine may be shared. BM_RestoreChildren: the same
// restore against every Git child it starts, recorded once and replayed bare after the same
// hard reset: the floor the children alone set. Run on one core and on two (taskset).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace {

namespace fs = std::filesystem;
namespace bench = vnt::bench;
using vnt::checkpoint::CapsuleDomain;
using vnt::checkpoint::CapsuleType;
using vnt::checkpoint::CheckpointStore;
using vnt::orchestrator::OperationOrchestrator;

constexpr int kFiles = 100000;
constexpr int kCommitted = 1000;  // files the second commit changes
constexpr int kUnstaged = 1000;
constexpr int kStaged = 100;
constexpr int kUntracked = 200;
constexpr std::size_t kUntrackedSize = 4 * 1024;

struct Fixture {
  Fixture() : repo("vnt-bench-restore", kFiles, kCommitted), data("vnt-bench-restore-data") {
    tip = bench::git(repo.path(), {"rev-parse", "main"});
    tip.pop_back();
    repo.append_to(kStaged, 13, 1, "staged\n");
    bench::git(repo.path(), {"add", "-u"});
    repo.append_to(kUnstaged, 11, 3, "appended\n");
    repo.write_untracked(kUntracked, kUntrackedSize);
    index_tree = bench::git(repo.path(), {"write-tree"});
    index_tree.pop_back();

    auto app = vnt::store::open_app_db(data.path() / "app.db");
    if (!app) throw std::runtime_error(app.error().what_happened);
    orchestrator = std::make_unique<OperationOrchestrator>(
        CheckpointStore(CheckpointStore::root_beside(data.path() / "app.db"), *app), *app,
        std::nullopt, 90, nullptr);
    ctx = {bench::find_git(), repo.path(), false};
    auto record = orchestrator->checkpoint_store().capture(
        ctx, "repo", CapsuleType::Standard, "bench", vnt::checkpoint::CapsuleCreator::User,
        std::nullopt, 90);
    if (!record) throw std::runtime_error(record.error().what_happened);
    capsule_id = record->id;
    capsule_dir = orchestrator->checkpoint_store().capsule_dir("repo", capsule_id);
  }

  // The hard reset to the previous commit. The refresh of the index a restore leaves for after
  // its answer is over first (taking the lease makes one still waiting give way): it is not
  // part of either side, and must not run beside the next one.
  void throw_away() const {
    auto lease = orchestrator->acquire_repository_lease("repo");
    if (!lease) throw std::runtime_error(lease.error().what_happened);
    bench::git(repo.path(), {"reset", "-q", "--hard", "HEAD~1"});
  }
  // Removes the capsules a restore captured, keeping the one restored from.
  void drop_fresh_capsules() const {
    for (const auto& entry : fs::directory_iterator(capsule_dir.parent_path()))
      if (entry.path() != capsule_dir) fs::remove_all(entry.path());
  }
  // Makes a refresh still waiting give way, so that none runs while the program ends.
  void hold_off_the_refresh() const {
    if (auto lease = orchestrator->acquire_repository_lease("repo"); !lease)
      throw std::runtime_error(lease.error().what_happened);
  }
  // What every iteration starts from: the state thrown away, no capsule but the one kept.
  void start_over() const {
    drop_fresh_capsules();
    throw_away();
  }
  // The complete restore of the kept capsule; true when it succeeded.
  bool restore(const vnt::git::GitContext& with) const {
    vnt::orchestrator::restore::RestoreRequest request;
    request.repository_id = "repo";
    request.capsule_id = capsule_id;
    request.domains = {CapsuleDomain::Complete};
    auto restored = orchestrator->restore(with, request);
    return restored && restored->status == vnt::OperationStatus::Succeeded;
  }

  bench::GeneratedRepository repo;
  bench::TempFolder data;
  std::unique_ptr<OperationOrchestrator> orchestrator;
  vnt::git::GitContext ctx;
  std::string capsule_id;
  fs::path capsule_dir;
  std::string tip;
  std::string index_tree;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Both sides in every iteration, each after its own hard reset, so that they see the same load.
void BM_RestoreAgainstBareCommands(benchmark::State& state) {
  Fixture& f = fixture();
  auto spec = [&](std::vector<std::string> args) {
    auto built = vnt::git::git_command_spec(f.ctx, args, {});
    if (!built) throw std::runtime_error(built.error().what_happened);
    return *built;
  };
  const auto update_ref = spec({"update-ref", "refs/heads/main", f.tip});
  const auto read_tree = spec({"read-tree", "-u", "--reset", f.index_tree});
  const auto apply = spec({"apply", (f.capsule_dir / "unstaged.patch").string()});
  const std::vector<std::string> untar = {"tar", "-xf",
                                          (f.capsule_dir / "untracked-files.tar").string(), "-C",
                                          f.repo.path().string()};
  bench::alternate(
      state,
      [&] {
        benchmark::DoNotOptimize(bench::run_bare(update_ref));
        benchmark::DoNotOptimize(bench::run_bare(read_tree));
        benchmark::DoNotOptimize(bench::run_bare(apply));
        bench::run_child(untar);
      },
      [&] { return f.restore(f.ctx); }, [&] { f.start_over(); });
  f.hold_off_the_refresh();
}

BENCHMARK(BM_RestoreAgainstBareCommands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RestoreChildren(benchmark::State& state) {
  Fixture& f = fixture();
  bench::GitRecorder recorder;
  vnt::git::GitContext recording = f.ctx;
  recording.git_executable = recorder.program();
  f.start_over();
  recorder.take();
  if (!f.restore(recording)) {
    state.SkipWithError("the recorded restore failed");
    return;
  }
  std::vector<bench::GitRecorder::Start> children;
  // The refresh the restore leaves for after its answer is no child of the restore's own.
  for (auto& child : recorder.take()) {
    const auto& argv = child.argv;
    if (std::find(argv.begin(), argv.end(), "--refresh") == argv.end())
      children.push_back(std::move(child));
  }
  state.counters["children"] = static_cast<double>(children.size());
  bench::alternate(
      state, [&] { bench::replay(children, f.repo.path()); },
      [&] { return f.restore(f.ctx); }, [&] { f.start_over(); });
  f.hold_off_the_refresh();
}
BENCHMARK(BM_RestoreChildren)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
