// Staging one file of a 10,000-file repository through the real bridge program as the page
// does it, one "operation_execute_direct" of a "stage" (plan, claim, re-plan and compare,
// state before and after, the step, postconditions, journal, answer), against the bare
// `git add -- <path>`; and unstaging it, against `git restore --staged -- <path>`. Goal: at
// most 60 ms in all. Both sides run in every iteration; the file is put back outside the
// timing (unstaged before a stage, staged before an unstage) by bare Git. The repository's
// index was refreshed by the user's Git a second after its checkout, as a repository in use
// has it. BM_StageOneFileChildren and BM_UnstageOneFileChildren time each call against every
// Git child it starts, recorded once and replayed bare, with the status walks among them
// counted; their first run prints each child's median time, the floor the children set. Run
// pinned to one core (taskset); the load at the time belongs with the figures.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/catalogue.h"
#include "vantorel/log/log.h"

namespace {
namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kFiles = 10000;
constexpr const char* kPath = "d0/f0.txt";

struct Fixture {
  explicit Fixture(const fs::path& program = vnt::bench::find_git())
      : bridge(vnt::bridge::testing::BridgeOptions{
            .extra_arguments = {"--git-candidate", program.string()}}) {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    vnt::bench::import_history(repo, kFiles, 1, 0);
    std::ofstream(repo / kPath) << "changed\n";
    // The user's own Git, a second after the checkout, settles the index.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    git(repo, {"status", "--porcelain"});
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto store = vnt::store::open_app_db(bridge.database());
    if (!store) throw std::runtime_error(store.error().fmt_display());
    id = vnt::bench::catalogue_folder(*store, vnt::bench::find_git(), repo);
    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);
  }

  // True when the bridge answered with an operation that succeeded.
  bool execute_direct(const std::string& type) {
    static int n = 0;
    const std::string request_id = "staging-" + std::to_string(++n);
    const std::string arguments = R"({"request":{"requestId":")" + request_id +
                                  R"(","repositoryId":")" + id + R"(","type":")" + type +
                                  R"(","intent":"bench","parameters":{"paths":"[\")" + kPath +
                                  R"(\"]"}}})";
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/operation_execute_direct", headers, arguments,
                               "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0 &&
           result->body.find(R"("status":"succeeded")") != std::string::npos;
  }

  vnt::bench::TempFolder folder{"vnt-bench-staging"};
  fs::path repo = folder.path() / "repo";
  // The bridge runs the same git as the bare side, the first on PATH, unless told another.
  vnt::bridge::testing::BridgeSession bridge;
  std::string id;
  std::unique_ptr<httplib::Client> client;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void bare(const fs::path& dir, const std::vector<std::string>& args) {
  vnt::bench::ChildOptions options;
  options.dir = dir;
  options.keep_stdout = false;
  std::vector<std::string> argv = {vnt::bench::find_git().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (vnt::bench::run_child(argv, options).exit_code != 0)
    throw std::runtime_error(args.front() + " failed");
}

void BM_StageOneFile(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::alternate(
      state, [&] { bare(f.repo, {"add", "--", kPath}); },
      [&] { return f.execute_direct("stage"); },
      [&] { bare(f.repo, {"restore", "--staged", "--", kPath}); });
}

void BM_UnstageOneFile(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::alternate(
      state, [&] { bare(f.repo, {"restore", "--staged", "--", kPath}); },
      [&] { return f.execute_direct("unstage"); },
      [&] { bare(f.repo, {"add", "--", kPath}); });
}

// The call against every Git child it starts, recorded once and replayed bare, with the walks
// among them counted; the first run also prints each child's median time.
void against_children(benchmark::State& state, const std::string& type,
                      const std::vector<std::string>& put_back) {
  Fixture& f = fixture();
  static vnt::bench::GitRecorder recorder;
  static Fixture recorded(recorder.program());
  // The first call reads the configuration for the guard: the timed ones do not.
  bare(recorded.repo, put_back);
  if (!recorded.execute_direct(type)) throw std::runtime_error("the recorded warm-up failed");
  bare(recorded.repo, put_back);
  recorder.take();
  if (!recorded.execute_direct(type)) throw std::runtime_error("the recorded call failed");
  const auto children = recorder.take();
  state.counters["children"] = static_cast<double>(children.size());
  std::size_t walks = 0;
  for (const auto& child : children)
    if (std::find(child.argv.begin(), child.argv.end(), "status") != child.argv.end()) ++walks;
  state.counters["walks"] = static_cast<double>(walks);
  static std::set<std::string> reported;
  if (reported.insert(type).second)
    vnt::bench::report_child_times(type + " one file", children, f.repo, 15,
                                   [&] { bare(f.repo, put_back); });
  vnt::bench::alternate(
      state, [&] { vnt::bench::replay(children, f.repo); },
      [&] { return f.execute_direct(type); }, [&] { bare(f.repo, put_back); });
}

void BM_StageOneFileChildren(benchmark::State& state) {
  against_children(state, "stage", {"restore", "--staged", "--", kPath});
}

void BM_UnstageOneFileChildren(benchmark::State& state) {
  against_children(state, "unstage", {"add", "--", kPath});
}

BENCHMARK(BM_StageOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageOneFileChildren)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnstageOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnstageOneFileChildren)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
