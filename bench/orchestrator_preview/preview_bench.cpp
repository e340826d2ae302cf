// Planning a commit, a stage of one path and a discard of one path on generated trees of
// 10,000 and 100,000 files, and a hard reset stranding 10,000 commits and a clean of 20,000
// untracked files on a 100,000-file tree: build_preview, alternated in every iteration with
// the same Git children started bare. The children are recorded once by a wrapper script (argv, environment, standard input
// and the private index copy each found, exactly as the runner gave them) and replayed
// directly with those, each private index folder made afresh with the copy its child found,
// so that a replayed child walks what it walked inside the preview; output read and dropped.
// Every Git child of both sides is the first `git` on PATH, so a timing wrapper put there
// shows both running the same children for the same time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace {
namespace fs = std::filesystem;
using vnt::OperationType;
using vnt::bench::git;
using vnt::orchestrator::ParameterMap;

// One commit of `count` files in folders of 100, one file then modified and one staged.
struct Tree {
  explicit Tree(int count) {
    git(dir, {"init", "-q", "-b", "main"});
    for (int i = 0; i < count; ++i) {
      const fs::path file =
          dir / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "line " << i << "\n";
    }
    git(dir, {"add", "-A"});
    git(dir,
        {"-c", "user.name=b", "-c", "user.email=b@example.invalid", "commit", "-q", "-m", "base"});
    std::ofstream(dir / "d0/f0.txt") << "modified\n";
    std::ofstream(dir / "d0/f1.txt") << "staged\n";
    git(dir, {"add", "d0/f1.txt"});
  }
  virtual ~Tree() = default;
  vnt::bench::TempFolder folder{"vnt-bench-preview"};
  const fs::path& dir = folder.path();
};

// The tree of `count` files, then 10,000 commits on top (written by one fast-import) and
// 20,000 untracked files beside it.
struct HistoryTree : Tree {
  static constexpr int kStranded = 10'000;
  explicit HistoryTree(int count) : Tree(count) {
    std::string stream;
    for (int i = 0; i < kStranded; ++i) {
      const std::string message = "c" + std::to_string(i) + "\n";
      stream += "commit refs/heads/main\ncommitter b <b@example.invalid> " +
                std::to_string(1700000000 + i) + " +0000\ndata " +
                std::to_string(message.size()) + "\n" + message;
      if (i == 0) stream += "from refs/heads/main^0\n";
      stream += "\n";
    }
    git(dir, {"fast-import", "--quiet"}, stream);
    for (int i = 0; i < 20'000; ++i) {
      const fs::path file = dir / ("u" + std::to_string(i / 100)) / ("n" + std::to_string(i));
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "untracked " << i << "\n";
    }
  }
};

struct Case {
  OperationType type;
  ParameterMap params;
};

Case make_case(int which, const Tree& tree) {
  switch (which) {
    case 0: {
      const std::string tree_id = git(tree.dir, {"write-tree"}).substr(0, 40);
      const std::string head = git(tree.dir, {"rev-parse", "HEAD"}).substr(0, 40);
      return {OperationType::Commit,
              {{"message", "m"},
               {"expectedTree", tree_id},
               {"beforeHead", head},
               {"beforeHeadRef", "refs/heads/main"}}};
    }
    case 1: return {OperationType::Stage, {{"paths", "d0/f0.txt"}}};
    case 2: return {OperationType::Discard, {{"paths", "d0/f0.txt"}}};
    case 3:
      return {OperationType::Reset,
              {{"mode", "hard"}, {"target", "HEAD~" + std::to_string(HistoryTree::kStranded)}}};
    default: return {OperationType::Clean, {}};
  }
}

// The journal and its backup live in a folder of their own, removed at exit.
vnt::orchestrator::OperationOrchestrator& orchestrator() {
  static vnt::bench::TempFolder data("vnt-bench-preview-data");
  static const fs::path db = data.path() / "app.db";
  static auto store = vnt::store::open_app_db(db);
  static vnt::orchestrator::OperationOrchestrator o(
      vnt::checkpoint::CheckpointStore(vnt::checkpoint::CheckpointStore::root_beside(db), *store),
      *store, std::nullopt, 90, nullptr);
  return o;
}

// The reset and clean cases (op 3 and 4) share a tree with history and untracked files.
Tree& tree_of(int files, int which) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Tree>> trees;
  const bool history = which >= 3;
  auto& slot = trees[{files, history}];
  if (!slot)
    slot = history ? std::make_unique<HistoryTree>(files) : std::make_unique<Tree>(files);
  return *slot;
}

// Both sides in every iteration, so that they see the same load (counters bare_ms, ours_ms
// and ratio, the median of ours/bare).
void BM_PreviewAgainstBareChildren(benchmark::State& state) {
  Tree& tree = tree_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const Case c = make_case(static_cast<int>(state.range(1)), tree);
  const vnt::git::GitContext ctx{vnt::bench::find_git(), tree.dir, false};
  (void)orchestrator().build_preview(ctx, c.type, "bench", c.params);  // warms the config cache
  vnt::bench::GitRecorder recorder;
  const vnt::git::GitContext recorded{recorder.program(), tree.dir, false};
  (void)orchestrator().build_preview(recorded, c.type, "bench", c.params);
  const std::vector<vnt::bench::GitRecorder::Start> children = recorder.take();
  state.counters["children"] = static_cast<double>(children.size());
  vnt::bench::alternate(
      state, [&] { vnt::bench::replay(children, tree.dir); },
      [&] { return orchestrator().build_preview(ctx, c.type, "bench", c.params).has_value(); });
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int files : {10'000, 100'000})
    for (int which : {0, 1, 2}) b->Args({files, which});
  for (int which : {3, 4}) b->Args({100'000, which});
  b->ArgNames({"files", "op"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PreviewAgainstBareChildren)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
