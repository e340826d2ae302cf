// Validating what a commit and a stage of 1,000 paths left on a tree of 100,000 files:
// validate_postconditions, and the same Git children started bare. The children are
// recorded once by a wrapper script (argv, environment and standard input exactly as the
// runner gave them) and then replayed with those, each private index folder made afresh
// with what its child found there, output drained and dropped.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vantorel/bench/bench_support.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace {

namespace fs = std::filesystem;
using vnt::OperationRecord;
using vnt::OperationType;
using vnt::RefMovement;
using vnt::bench::git;

constexpr int kFiles = 100'000;
// Must stay below kFiles: the staged names run from f1 to f1000, and a higher number would name a
// file the commits don't hold, perhaps in a folder that was never created.
constexpr int kStaged = 1'000;

// Integer division picks the folder: 250 gives "d2/f250.txt", and 99,999 gives "d999/f99999.txt".
std::string file_name(int i) {
  return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
}

// Two commits of kFiles files in folders of 100, then kStaged files modified and staged.
struct Tree {
  Tree() {
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = folder.path() / file_name(i);
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "line " << i << "\n";
    }
    const fs::path& dir = folder.path();
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"add", "-A"});
    // Git takes its -c options before the subcommand, so each commit starts from a fresh copy of
    // this list and appends its own arguments.
    const std::vector<std::string> id = {"-c", "user.name=b", "-c", "user.email=b@example.invalid"};
    auto commit = id;
    commit.insert(commit.end(), {"commit", "-q", "-m", "base"});
    git(dir, commit);
    parent = trimmed(git(dir, {"rev-parse", "HEAD"}));
    // One changed file gives the second commit a tree of its own; -a picks it up without a
    // separate add.
    std::ofstream(dir / "d0/f0.txt") << "next\n";
    commit = id;
    commit.insert(commit.end(), {"commit", "-q", "-a", "-m", "next"});
    git(dir, commit);
    head = trimmed(git(dir, {"rev-parse", "HEAD"}));
    tree = trimmed(git(dir, {"rev-parse", "HEAD^{tree}"}));
    // Builds a JSON array as text, ["d0/f1.txt","d0/f2.txt",...], ending at d10/f1000.txt. The
    // names need no escaping. f0 is left out, so it stays as committed.
    std::string paths = "[";
    for (int i = 1; i <= kStaged; ++i) {
      std::ofstream(dir / file_name(i)) << "staged\n";
      paths += (i > 1 ? ",\"" : "\"") + file_name(i) + "\"";
    }
    staged_paths = paths + "]";
    git(dir, {"add", "-A"});
  }
  // Git ends a printed id with a newline, which would otherwise become part of the id. Text of
  // line ends alone comes back empty.
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  vnt::bench::TempFolder folder{"vnt-bench-postconditions"};
  std::string parent, head, tree, staged_paths;
};

// Built on the first call and kept until exit, so both benchmarks and both ops work on the same
// tree and must leave it unchanged.
Tree& shared_tree() {
  static Tree tree;
  return tree;
}

struct Case {
  OperationRecord operation;
  std::vector<RefMovement> movements;
};

Case make_case(int which, const Tree& tree) {
  Case c;
  // Op 0 describes the second commit as just made: main moved from parent to head, and head's tree
  // is the expected one. Any other value gives the stage, which moves no ref.
  if (which == 0) {
    c.operation.type = OperationType::Commit;
    c.operation.input_parameters = {{"expectedTree", tree.tree}, {"beforeHead", tree.parent}};
    c.operation.affected_refs = {{"refs/heads/main", tree.parent, std::nullopt}};
    c.movements = {{"refs/heads/main", tree.parent, tree.head}};
  } else {
    c.operation.type = OperationType::Stage;
    c.operation.input_parameters = {{"paths", tree.staged_paths}};
  }
  return c;
}

void BM_Validate(benchmark::State& state) {
  Tree& tree = shared_tree();
  Case c = make_case(static_cast<int>(state.range(0)), tree);
  // One unmeasured validation comes before the loop, keeping first-run costs out of the timing.
  const vnt::git::GitContext ctx{vnt::bench::find_git(), tree.folder.path(), false};
  (void)vnt::orchestrator::exec::validate_postconditions(ctx, c.operation, c.movements);
  for (auto _ : state) {
    auto outcome = vnt::orchestrator::exec::validate_postconditions(ctx, c.operation, c.movements);
    if (outcome.status != vnt::OperationStatus::Succeeded) state.SkipWithError("checks failed");
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_BareChildren(benchmark::State& state) {
  Tree& tree = shared_tree();
  Case c = make_case(static_cast<int>(state.range(0)), tree);
  vnt::bench::GitRecorder recorder;
  const vnt::git::GitContext ctx{recorder.program(), tree.folder.path(), false};
  (void)vnt::orchestrator::exec::validate_postconditions(ctx, c.operation, c.movements);
  // The first run's children are dropped and the second run's replayed, to match the warmed-up
  // state BM_Validate measures.
  recorder.take();
  (void)vnt::orchestrator::exec::validate_postconditions(ctx, c.operation, c.movements);
  const auto children = recorder.take();
  state.counters["children"] = static_cast<double>(children.size());
  for (auto _ : state) vnt::bench::replay(children, tree.folder.path());
}

void cases(benchmark::internal::Benchmark* b) {
  // Wall-clock time is used because the work happens in child processes, whose CPU time the
  // benchmark's own would miss.
  b->Arg(0)->Arg(1)->ArgName("op")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Validate)->Apply(cases);
BENCHMARK(BM_BareChildren)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
