// Restoring "complete" from a standard capsule of a 10,000-file repository whose every file
// carries an unstaged change, with 1,000 untracked files of 64 KiB (64 MiB), after the
// changes, the untracked files and a branch were thrown away; against `git update-ref`,
// `git apply` of the capsule's patch and `tar -xf` of its archive started bare. The restore
// also takes its own fresh standard capsule first, which the baseline does not. Wall time;
// the machine may be shared.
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

constexpr int kFiles = 10000;
constexpr int kUntracked = 1000;
constexpr std::size_t kUntrackedSize = 64 * 1024;

std::string path_of(int i) { return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt"; }

void write_file(const fs::path& path, const std::string& bytes, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

struct Fixture {
  Fixture() : repo("vnt-bench-restore"), data("vnt-bench-restore-data") {
    std::string stream =
        "commit refs/heads/main\nmark :1\n"
        "committer C O Mitter <committer@example.com> 1600000000 +0000\ndata 5\nfiles\n";
    for (int i = 0; i < kFiles; ++i) {
      const std::string content = "line one of " + std::to_string(i) + "\nline two\n";
      stream += "M 100644 inline " + path_of(i) + "\ndata " + std::to_string(content.size()) +
                "\n" + content + "\n";
    }
    bench::git(repo.path(), {"init", "-q", "-b", "main"});
    bench::git(repo.path(), {"fast-import", "--quiet"}, stream);
    bench::git(repo.path(), {"reset", "-q", "--hard"});
    bench::git(repo.path(), {"branch", "feature"});
    feature = bench::git(repo.path(), {"rev-parse", "feature"});
    feature.pop_back();
    for (int i = 0; i < kFiles; ++i) write_file(repo.path() / path_of(i), "appended\n", "a");
    fs::create_directories(repo.path() / "untracked");
    const std::string bytes(kUntrackedSize, 'u');
    for (int i = 0; i < kUntracked; ++i)
      write_file(repo.path() / ("untracked/u" + std::to_string(i) + ".bin"), bytes, "w");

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

  // What the failed work left: the changes discarded, the untracked files and a branch gone.
  void throw_away() const {
    bench::git(repo.path(), {"checkout", "-q", "--", "."});
    fs::remove_all(repo.path() / "untracked");
    bench::git(repo.path(), {"branch", "-q", "-D", "feature"});
  }
  // Removes the capsules a restore captured, keeping the one restored from.
  void drop_fresh_capsules() const {
    for (const auto& entry : fs::directory_iterator(capsule_dir.parent_path()))
      if (entry.path() != capsule_dir) fs::remove_all(entry.path());
  }

  bench::TempFolder repo;
  bench::TempFolder data;
  std::unique_ptr<OperationOrchestrator> orchestrator;
  vnt::git::GitContext ctx;
  std::string capsule_id;
  fs::path capsule_dir;
  std::string feature;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_RestoreComplete(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::orchestrator::restore::RestoreRequest request;
  request.repository_id = "repo";
  request.capsule_id = f.capsule_id;
  request.domains = {CapsuleDomain::Complete};
  const bench::CpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    f.throw_away();
    state.ResumeTiming();
    auto restored = f.orchestrator->restore(f.ctx, request);
    state.PauseTiming();
    if (!restored || restored->status != vnt::OperationStatus::Succeeded)
      state.SkipWithError("restore did not succeed");
    f.drop_fresh_capsules();
    state.ResumeTiming();
  }
  cpu.report(state);
}

void BM_BareRestoreChildren(benchmark::State& state) {
  Fixture& f = fixture();
  auto spec = [&](std::vector<std::string> args) {
    auto built = vnt::git::git_command_spec(f.ctx, args, {});
    if (!built) throw std::runtime_error(built.error().what_happened);
    return *built;
  };
  const auto update_ref = spec({"update-ref", "refs/heads/feature", f.feature});
  const auto apply = spec({"apply", (f.capsule_dir / "unstaged.patch").string()});
  const std::vector<std::string> untar = {"tar", "-xf",
                                          (f.capsule_dir / "untracked-files.tar").string(), "-C",
                                          f.repo.path().string()};
  const bench::CpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    f.throw_away();
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench::run_bare(update_ref));
    benchmark::DoNotOptimize(bench::run_bare(apply));
    bench::run_child(untar);
  }
  cpu.report(state);
}

BENCHMARK(BM_RestoreComplete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareRestoreChildren)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
