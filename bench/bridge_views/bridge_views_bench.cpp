// Commands through the real bridge program (HTTP on one kept-alive connection, dispatcher,
// core, JSON answer), each alternated with its bare side:
//   BM_StatusSmall    "repository_status" of a 6-file repository with one changed file,
//                     against bare `git status`. Goal: at most 3x.
//   BM_StatusLarge    the same on a tree of 100,000 files in folders of 100. Goal: at most 3x.
//   BM_LogPage        "repository_log" of 100 commits at offset 1,000 of a 10,000-commit
//                     history, against the bare `git log` the core runs for that page.
//   BM_OperationPlan  "operation_plan" of a "branch-create" on the 6-file repository, against
//                     Operations::operation_plan of the same request in this process (its own
//                     app.db): what the bridge and the dispatcher add. Goal: under 2 ms.
// The status is asked once before timing, as the page asks it on opening a repository; the
// iterations are the refreshes that follow. Run pinned to one core (taskset) on a quiet
// machine; the load at the time belongs with the figures.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge_session.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/catalogue.h"
#include "vantorel/repo-discovery/open.h"

namespace {
namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kLargeFiles = 100000, kCommits = 10000;

class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

fs::path make_repository(const fs::path& dir, const std::string& stream) {
  fs::create_directories(dir);
  git(dir, {"init", "-q", "-b", "main"});
  git(dir, {"fast-import", "--quiet"}, stream);
  git(dir, {"checkout", "-q", "main"});
  return dir;
}

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    small = make_repository(folder.path() / "small", vnt::bench::history_stream(6, 1, 0));
    std::ofstream(small / "d0" / "f0.txt") << "changed\n";
    large = make_repository(folder.path() / "large", vnt::bench::history_stream(kLargeFiles, 1, 0));
    std::ofstream(large / "d7" / "f700.txt") << "changed\n";
    history = make_repository(folder.path() / "history", vnt::bench::history_stream(200, kCommits, 1));
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto store = vnt::store::open_app_db(bridge.database());
    if (!store) throw std::runtime_error(store.error().fmt_display());
    small_id = catalogue(*store, small);
    large_id = catalogue(*store, large);
    history_id = catalogue(*store, history);

    vnt::core::GitRuntimeResolution resolution;
    resolution.runtime = vnt::core::SelectedGitRuntime{
        vnt::bench::find_git(), "", vnt::core::GitRuntimeSource::System, false};
    auto built = vnt::core::AppCore::construct(folder.path() / "data" / "vantorel" / "app.db",
                                               std::move(resolution),
                                               std::make_shared<NullSink>());
    if (!built) throw std::runtime_error(built.error().fmt_display());
    core = std::move(*built);
    core_small_id = catalogue(core->store(), small);

    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);
  }

  static std::string catalogue(const vnt::store::AppStore& store, const fs::path& dir) {
    auto opened = vnt::discovery::open::open_repository_folder(vnt::bench::find_git(), dir);
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    auto inserted = vnt::discovery::catalogue::insert_repository(store, *opened);
    if (!inserted) throw std::runtime_error(inserted.error().fmt_display());
    return opened->repository.id;
  }

  // True when the bridge answered the call with ok.
  bool call(const std::string& command, const std::string& arguments) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/" + command, headers, arguments, "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0;
  }

  vnt::bench::TempFolder folder{"vnt-bench-bridge-views"};
  fs::path small, large, history;
  vnt::bridge::testing::BridgeSession bridge;
  std::string small_id, large_id, history_id;
  std::string core_small_id;  // the same repository in this process's own catalogue
  std::shared_ptr<vnt::core::AppCore> core;
  std::unique_ptr<httplib::Client> client;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void bare(const std::vector<std::string>& argv, const fs::path& dir) {
  vnt::bench::ChildOptions options;
  options.dir = dir;
  options.keep_stdout = false;
  if (vnt::bench::run_child(argv, options).exit_code != 0)
    throw std::runtime_error(argv.at(1) + " failed");
}

void status(benchmark::State& state, const fs::path& dir, const std::string& id) {
  Fixture& f = fixture();
  const std::string arguments = R"({"repoId":")" + id + R"("})";
  if (!f.call("repository_status", arguments)) {
    state.SkipWithError("the first status failed");
    return;
  }
  vnt::bench::alternate(
      state, [&] { bare({"git", "status"}, dir); },
      [&] { return f.call("repository_status", arguments); });
}

void BM_StatusSmall(benchmark::State& state) {
  status(state, fixture().small, fixture().small_id);
}
void BM_StatusLarge(benchmark::State& state) {
  status(state, fixture().large, fixture().large_id);
}

void BM_LogPage(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string arguments = R"({"repoId":")" + f.history_id + R"(","offset":1000,"limit":100})";
  const std::vector<std::string> log = {
      "git",      "log",   "--topo-order", "--branches",
      "--remotes", "--tags", "--decorate=full",
      "--format=" + std::string(vnt::git::COMMIT_RECORD_FORMAT),
      "-n",       "100",   "--skip=1000",  "HEAD",
      "--"};
  vnt::bench::alternate(
      state, [&] { bare(log, f.history); }, [&] { return f.call("repository_log", arguments); });
}

void BM_OperationPlan(benchmark::State& state) {
  Fixture& f = fixture();
  // The benchmark runner may call a benchmark more than once: every request id is new.
  static int n = 0;
  std::string name;
  vnt::bench::alternate(
      state,
      [&] {
        vnt::PlanOperationRequest request;
        request.request_id = "in-process-" + name;
        request.repository_id = f.core_small_id;
        request.type = vnt::OperationType::BranchCreate;
        request.intent = "create " + name;
        request.parameters = std::map<std::string, std::string>{{"name", name}};
        if (!f.core->operations().operation_plan(request)) throw std::runtime_error("planning failed");
      },
      [&] {
        return f.call("operation_plan",
                      R"({"request":{"requestId":"bridge-)" + name + R"(","repositoryId":")" +
                          f.small_id + R"(","type":"branch-create","intent":"create )" + name +
                          R"(","parameters":{"name":")" + name + R"("}}})");
      },
      [&] { name = "feature-" + std::to_string(++n); });
}

BENCHMARK(BM_StatusSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatusLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OperationPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
