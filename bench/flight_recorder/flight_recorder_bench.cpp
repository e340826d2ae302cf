// The flight recorder's costly paths against the plain programs doing the same work:
// - a state snapshot with its hash, on a repository of 100,000 files and 10,000 references,
//   against the snapshot's seven Git commands started bare (argv and environment as the
//   runner builds them, output read and dropped) and `sha256sum` of the index;
// - a repository watcher's time to readiness on a tree of 100,000 files in 10,000 folders,
//   against `find -type d` over the same tree;
// - the notices a watcher sends for one `git checkout` rewriting 20,000 files (counter
//   "notices", expected 1), and the reconciliation that follows it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/flight-recorder/flight-recorder.h"

// POSIX leaves this declaration to the program. run() passes it on when the caller gives no
// environment of its own.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using vnt::git::GitContext;

// Runs argv with stdin from `input` and stdout dropped; `env` replaces the environment when
// given. Throws when it cannot start, or when `check` and it did not exit with 0.
void run(const fs::path& dir, const std::vector<std::string>& args, const std::string& input = {},
         const vnt::git::EnvPairs* env = nullptr, bool check = true) {
  // in carries the child's standard input and out its standard output. The parent keeps in[1] and
  // out[0], and the child closes its copies of those two ends.
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclose(&actions, in[1]);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // posix_spawnp takes mutable char pointers, so argv points into a copy that stays alive until
  // the call has returned.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> pairs;
  std::vector<char*> envp;
  // A null env makes the child inherit this process's environment, while an empty list gives it an
  // empty one: envp then holds just the closing null pointer.
  if (env) {
    // All pairs are built before any pointer is taken, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (const auto& [k, v] : *env) pairs.push_back(k + "=" + v);
    for (auto& p : pairs) envp.push_back(p.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  // A name without a slash, such as "find", is looked up on PATH. The result is an error number
  // and errno is not used.
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + args.front());
  // A pipe may accept only part of a write, so done marks where the next one continues. All input
  // goes in before any output is read, which suits commands that print little until their input
  // ends. Empty input skips the loop, and the child meets end of file at once.
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  // The output is read until end of file and dropped, so a child with much to print never stalls
  // on a full pipe. End of file arrives only because the parent has closed its own copy of out[1].
  char buffer[65536];
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  // Waiting reaps the child and makes its whole run part of the caller's timing. A child ended by
  // a signal counts as failed too.
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (check && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    throw std::runtime_error(args.front() + " failed");
}

fs::path temp_folder(const char* stem) {
  std::string pattern = "/tmp/vnt-bench-" + std::string(stem) + "-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern then holds the name of the new
  // folder. Removing it is up to the caller.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// One commit of 100,000 files (100 per folder) and 10,000 branches, checked out.
struct Repository {
  Repository() : dir(temp_folder("snapshot")) {
    std::string stream = "commit refs/heads/main\nmark :1\n"
                         "committer C O Mitter <committer@example.com> 1600000000 +0000\ndata 5\nfiles\n";
    for (int i = 0; i < 100000; ++i) {
      // The data line must give the exact byte count. File 12345 becomes d123/f12345.txt with
      // "file 12345\n", which is 11 bytes.
      const std::string content = "file " + std::to_string(i) + "\n";
      stream += "M 100644 inline d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt\ndata " +
                std::to_string(content.size()) + "\n" + content + "\n";
    }
    run(dir, {"git", "init", "-q", "-b", "main"});
    run(dir, {"git", "fast-import", "--quiet"}, stream);
    // fast-import writes objects and the branch but neither index nor working files; the reset
    // creates both.
    run(dir, {"git", "reset", "-q", "--hard"});
    std::string refs;
    for (int i = 0; i < 10000; ++i) refs += "create refs/heads/b" + std::to_string(i) + " main\n";
    run(dir, {"git", "update-ref", "--stdin"}, refs);
    // Packing moves the branches into one packed-refs file, so listing them does not open 10,000
    // small files.
    run(dir, {"git", "pack-refs", "--all"});
    ctx = GitContext{"/usr/bin/git", dir, false};
  }
  ~Repository() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  GitContext ctx;
};

// Built on first use and shared by both snapshot benchmarks, so a run filtered to other benchmarks
// does not pay for it. It is removed at normal exit.
Repository& repository() {
  static Repository repo;
  return repo;
}

void BM_SnapshotCaptureAndHash(benchmark::State& state) {
  Repository& repo = repository();
  for (auto _ : state) {
    auto snapshot = vnt::flight::RepositoryStateSnapshot::capture(repo.ctx);
    if (!snapshot) throw std::runtime_error(snapshot.error().what_happened);
    benchmark::DoNotOptimize(snapshot->state_hash());
  }
}

void BM_SnapshotCommandsBare(benchmark::State& state) {
  Repository& repo = repository();
  const std::vector<std::vector<std::string>> commands = {
      {"rev-parse", "--verify", "--quiet", "HEAD"},
      {"symbolic-ref", "--quiet", "HEAD"},
      {"for-each-ref", "--format=%(refname)%00%(objectname)"},
      {"rev-parse", "--absolute-git-dir"},
      {"status", "--porcelain=v2", "--untracked-files=all", "-z"},
      {"stash", "list", "--format=%H"},
      {"worktree", "list", "--porcelain", "-z"}};
  // The specs are prepared before the loop, so the timed part holds little beyond starting the
  // children and draining their output.
  std::vector<vnt::git::GitCommandSpec> specs;
  for (const auto& args : commands) {
    vnt::git::EnvPairs env;
    // With this variable at 0, git status does not write a refreshed index back, an optional step
    // that takes the index lock.
    if (args.front() == "status") env = {{"GIT_OPTIONAL_LOCKS", "0"}};
    specs.push_back(vnt::bench::command_spec(repo.ctx, args, env));
  }
  for (auto _ : state) {
    for (const auto& spec : specs) {
      std::vector<std::string> argv = {spec.program.string()};
      argv.insert(argv.end(), spec.args.begin(), spec.args.end());
      // The spec's environment replaces the inherited one, and a nonzero exit does not stop the
      // benchmark.
      run(repo.dir, argv, {}, &spec.env, false);
    }
    run(repo.dir, {"sha256sum", ".git/index"});
  }
}

// 100,000 files in 10,000 folders (100 folders of 100 folders of 10 files) and a ".git".
struct WideTree {
  WideTree() : dir(temp_folder("watch")) {
    fs::create_directory(dir / ".git");
    for (int a = 0; a < 100; ++a)
      for (int b = 0; b < 100; ++b) {
        // Counting the root, ".git", 100 outer and 10,000 inner folders, the tree has 10,102
        // directories for find to print.
        const fs::path folder = dir / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
        fs::create_directories(folder);
        for (int f = 0; f < 10; ++f) std::ofstream(folder / ("f" + std::to_string(f))) << f;
      }
  }
  ~WideTree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

WideTree& wide_tree() {
  static WideTree tree;
  return tree;
}

void BM_WatcherReadiness(benchmark::State& state) {
  WideTree& tree = wide_tree();
  vnt::flight::NoticeQueue notices;
  // Declared after the queue it is given, so it is destroyed before it.
  vnt::flight::RepositoryWatchers watchers(notices);
  for (auto _ : state) {
    auto watched = watchers.watch("bench", tree.dir, tree.dir / ".git");
    if (!watched) throw std::runtime_error(watched.error().what_happened);
    // Only watch() is timed, its return being taken as readiness. Unwatching lets the next
    // iteration set up the same id from nothing.
    state.PauseTiming();
    watchers.unwatch("bench");
    state.ResumeTiming();
  }
}

void BM_FindFolders(benchmark::State& state) {
  WideTree& tree = wide_tree();
  for (auto _ : state) run(tree.dir, {"find", tree.dir.string(), "-type", "d"});
}

// Two branches of 20,000 files (100 per folder) that differ in every file.
struct TwoBranches {
  TwoBranches() : dir(temp_folder("checkout")) {
    std::string stream;
    for (int branch = 0; branch < 2; ++branch) {
      stream += std::string("commit refs/heads/") + (branch ? "other" : "main") +
                "\ncommitter C O Mitter <committer@example.com> 1600000000 +0000\ndata 5\nfiles\n";
      for (int i = 0; i < 20000; ++i) {
        // The branch number makes every file differ at equal length: file 4210 is "file 4210 of
        // 0\n" or "file 4210 of 1\n", 15 bytes each.
        const std::string content = "file " + std::to_string(i) + " of " + std::to_string(branch) + "\n";
        stream += "M 100644 inline d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt\ndata " +
                  std::to_string(content.size()) + "\n" + content + "\n";
      }
    }
    run(dir, {"git", "init", "-q", "-b", "main"});
    run(dir, {"git", "fast-import", "--quiet"}, stream);
    run(dir, {"git", "reset", "-q", "--hard"});
  }
  ~TwoBranches() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

void checkout_run(benchmark::State& state, TwoBranches& repo, const GitContext& ctx, const fs::path& db_dir);

void BM_CheckoutNoticesAndReconcile(benchmark::State& state) {
  static TwoBranches repo;
  const GitContext ctx{"/usr/bin/git", repo.dir, false};
  const fs::path db_dir = temp_folder("appdb");
  // The database, recorder and watchers live inside this call, so they are gone before their
  // folder is removed.
  checkout_run(state, repo, ctx, db_dir);
  std::error_code ec;
  fs::remove_all(db_dir, ec);
}

void checkout_run(benchmark::State& state, TwoBranches& repo, const GitContext& ctx, const fs::path& db_dir) {
  auto store = vnt::store::open_app_db(db_dir / "app.db");
  if (!store) throw std::runtime_error(store.error().what_happened);
  vnt::flight::FlightRecorder recorder(*store);
  vnt::flight::NoticeQueue notices;
  vnt::flight::RepositoryWatchers watchers(notices);
  if (auto watched = watchers.watch("bench", repo.dir, repo.dir / ".git"); !watched)
    throw std::runtime_error(watched.error().what_happened);
  bool on_other = false;
  std::uint64_t total_notices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The baseline must precede the checkout, since the reconciliation has to find the checkout as
    // a change.
    if (!recorder.record_baseline(ctx, "bench")) throw std::runtime_error("baseline failed");
    on_other = !on_other;
    run(repo.dir, {"git", "checkout", "-q", on_other ? "other" : "main"});
    // Every notice of the checkout: the first one, then any that follow within two seconds.
    int count = 0;
    // A quiet spell of two seconds ends the count, so each iteration waits at least that long,
    // untimed. If nothing comes within 60 seconds, the count stays 0.
    for (auto notice = notices.receive_for(std::chrono::seconds(60)); notice;
         notice = notices.receive_for(std::chrono::seconds(2)))
      ++count;
    total_notices += static_cast<std::uint64_t>(count);
    state.ResumeTiming();
    auto outcome = recorder.reconcile_external_changes(ctx, "bench", vnt::flight::ReconcileTrigger::WatcherEvent);
    if (!outcome || !outcome->changed) throw std::runtime_error("reconciliation found nothing");
  }
  // The total is divided by the iterations: 4 notices over 4 checkouts give 1.
  state.counters["notices"] = benchmark::Counter(static_cast<double>(total_notices), benchmark::Counter::kAvgIterations);
}

}  // namespace

// The count is fixed because the untimed waits would make a time-based choice very slow. Being
// even, it leaves the shared repository on main, where on_other starts again as false.
BENCHMARK(BM_CheckoutNoticesAndReconcile)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SnapshotCaptureAndHash)->Unit(benchmark::kMillisecond)->MinTime(3);
// The work happens in child processes, whose CPU time is not in the reported CPU column, so wall
// time is the figure to compare.
BENCHMARK(BM_SnapshotCommandsBare)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WatcherReadiness)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FindFolders)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
