// Planning a commit, a stage of one path and a discard of one path on generated trees of
// 10,000 and 100,000 files, and a hard reset stranding 10,000 commits and a clean of 20,000
// untracked files on a 100,000-file tree: build_preview, and the same Git children started
// bare. The
// children are recorded once by a wrapper script (argv and environment exactly as the runner
// gave them) and then started directly with those, output read and dropped.
//
// Counter own_share: the fraction of the preview's wall time not spent in those children.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using vnt::OperationType;
using vnt::orchestrator::ParameterMap;

// Runs argv with envp in dir, output dropped; throws when it cannot start.
int spawn_wait(const std::vector<std::string>& args, const std::vector<std::string>* env,
               const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e = env ? *env : std::vector<std::string>{};
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc =
      ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args.front());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void git(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  if (spawn_wait(args, nullptr, dir) != 0) throw std::runtime_error("git " + args[1] + " failed");
}

// One commit of `count` files in folders of 100, one file then modified and one staged.
struct Tree {
  explicit Tree(int count) {
    char pattern[] = "/tmp/vnt-bench-preview-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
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
  virtual ~Tree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// The tree of `count` files, then 10,000 commits on top (written by one fast-import) and
// 20,000 untracked files beside it.
struct HistoryTree : Tree {
  static constexpr int kStranded = 10'000;
  explicit HistoryTree(int count) : Tree(count) {
    const fs::path stream = dir / ".git" / "bench-commits.stream";
    {
      std::ofstream out(stream);
      for (int i = 0; i < kStranded; ++i) {
        const std::string message = "c" + std::to_string(i) + "\n";
        out << "commit refs/heads/main\ncommitter b <b@example.invalid> " << 1700000000 + i
            << " +0000\ndata " << message.size() << "\n" << message;
        if (i == 0) out << "from refs/heads/main^0\n";
        out << "\n";
      }
    }
    const std::string script = "cd '" + dir.string() + "' && git fast-import --quiet < '" +
                               stream.string() + "'";
    if (std::system(script.c_str()) != 0) throw std::runtime_error("fast-import failed");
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
      std::string out;
      FILE* pipe = ::popen(
          ("cd '" + tree.dir.string() + "' && git write-tree && git rev-parse HEAD").c_str(), "r");
      char buffer[256];
      while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      if (pipe) ::pclose(pipe);
      const std::string tree_id = out.substr(0, out.find('\n'));
      const std::string head = out.substr(out.find('\n') + 1, 40);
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

vnt::orchestrator::OperationOrchestrator& orchestrator() {
  static fs::path db =
      fs::temp_directory_path() / ("vnt-bench-preview-" + std::to_string(::getpid()) + ".db");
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

void BM_Preview(benchmark::State& state) {
  Tree& tree = tree_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const Case c = make_case(static_cast<int>(state.range(1)), tree);
  const vnt::git::GitContext ctx{"/usr/bin/git", tree.dir, false};
  (void)orchestrator().build_preview(ctx, c.type, "bench", c.params);  // warms the config cache
  for (auto _ : state) {
    auto preview = orchestrator().build_preview(ctx, c.type, "bench", c.params);
    if (!preview) state.SkipWithError(preview.error().what_happened.c_str());
    benchmark::DoNotOptimize(preview);
  }
}

void BM_BareChildren(benchmark::State& state) {
  Tree& tree = tree_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const Case c = make_case(static_cast<int>(state.range(1)), tree);
  vnt::bench::GitRecorder recorder;
  const vnt::git::GitContext ctx{recorder.program(), tree.dir, false};
  (void)orchestrator().build_preview(ctx, c.type, "bench", c.params);  // warms the config cache
  recorder.take();
  (void)orchestrator().build_preview(ctx, c.type, "bench", c.params);
  const std::vector<vnt::bench::GitRecorder::Start> children = recorder.take();
  state.counters["children"] = static_cast<double>(children.size());
  for (auto _ : state)
    for (const auto& child : children) spawn_wait(child.argv, &child.env, tree.dir);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int files : {10'000, 100'000})
    for (int which : {0, 1, 2}) b->Args({files, which});
  for (int which : {3, 4}) b->Args({100'000, which});
  b->ArgNames({"files", "op"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Preview)->Apply(sizes);
BENCHMARK(BM_BareChildren)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
