// "history_search" on a generated 100,000-commit history, through the real bridge program (HTTP
// on one kept-alive connection, dispatcher, core: the index refresh, the query, the JSON
// answer) after a first refresh:
//   BM_SearchThroughBridge  an author and two terms through the bridge, alternated with
//                           indexer::search of the same query on the same app.db in this
//                           process. Goal: the difference is at most BM_RefreshNothingNew
//                           plus 1 ms.
//   BM_RefreshNothingNew    indexer::index_commits of the up-to-date index, as the command runs
//                           it before every search (compare with bench/history_index).
// Run pinned to one core (taskset) on a quiet machine; the load belongs with the figures.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace {
namespace fs = std::filesystem;
namespace indexer = vnt::history_tools::indexer;
using vnt::bench::git;

constexpr int kCommits = 100000;
// Every tenth commit says "change 7"; the author is the committer of every commit.
constexpr std::string_view kQuery = "author:mitter change 7";

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    repository = folder.path() / "history";
    fs::create_directories(repository);
    git(repository, {"init", "-q", "-b", "main"});
    git(repository, {"fast-import", "--quiet"}, vnt::bench::history_stream(200, kCommits, 2));
    git(repository, {"checkout", "-q", "main"});
    git(repository, {"commit-graph", "write", "--reachable"});
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto opened = vnt::store::open_app_db(bridge.database());
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    store = *opened;
    auto found = vnt::discovery::open::open_repository_folder(vnt::bench::find_git(), repository);
    if (!found) throw std::runtime_error(found.error().fmt_display());
    if (auto inserted = vnt::discovery::catalogue::insert_repository(store, *found); !inserted)
      throw std::runtime_error(inserted.error().fmt_display());
    id = found->repository.id;
    ctx.git_executable = vnt::bench::find_git();
    ctx.working_dir = repository;

    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);
    // The first refresh indexes the whole history; it is not what the goal measures.
    if (!search_through_bridge()) throw std::runtime_error("the first search failed");
  }

  bool search_through_bridge() {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    const std::string arguments =
        R"({"repoId":")" + id + R"(","query":")" + std::string(kQuery) + R"("})";
    auto result = client->Post("/ipc/history_search", headers, arguments, "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0;
  }

  vnt::bench::TempFolder folder{"vnt-bench-history-commands"};
  fs::path repository;
  vnt::bridge::testing::BridgeSession bridge;
  vnt::store::AppStore store;
  std::string id;
  vnt::git::GitContext ctx;
  std::unique_ptr<httplib::Client> client;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SearchThroughBridge(benchmark::State& state) {
  Fixture& f = fixture();
  const auto query = indexer::parse_query(kQuery);
  vnt::bench::alternate(
      state,
      [&] {
        auto found = indexer::search(f.store, f.id, query, 100);
        if (!found || found->size() != 100) throw std::runtime_error("the direct search failed");
      },
      [&] { return f.search_through_bridge(); });
}

void BM_RefreshNothingNew(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto indexed = indexer::index_commits(f.store, f.ctx, f.id);
    if (!indexed || *indexed != 0) state.SkipWithError("the index was not up to date");
  }
}

BENCHMARK(BM_SearchThroughBridge)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshNothingNew)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
