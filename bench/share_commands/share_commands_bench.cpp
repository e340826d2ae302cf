// What the shell and the bridge add to a sharing command, alternating in one run:
//   BM_ShareGet           "share_get" through the bridge program (one kept-alive connection,
//                         signed in through the fake cloud) against
//                         ShareServiceClient::get_share and its page form, called directly on a
//                         core of the same build reaching the same fake; goal: under 1 ms of
//                         overhead per call at the median.
//   BM_ShareTreePage500   a first page of 500 entries of a 100,000-entry folder through the
//                         bridge against share::list_share_tree_children on the same
//                         repository in process; goal: under 2 ms added at the median.
// "overhead_ms" is ours_ms less bare_ms (medians).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "fakes/cloud_server.h"
#include "fakes/share_documents.h"
#include "provider_bridge.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/testing/private_keyring.h"

namespace {

using namespace vnt;
namespace fs = std::filesystem;

class NoEvents final : public core::CoreEventSink {
 public:
  void emit(const core::CoreEvent&) override {}
};

template <class T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().what_happened);
  return std::move(result).value();
}

// One kept-alive connection to a bridge program, as the page keeps one.
struct BridgeClient {
  explicit BridgeClient(const bridge::testing::BridgeSession& session)
      : client(session.origin()), headers{{"Authorization", "Bearer " + session.token()}} {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
  }
  // The reply body when it is a success, else none.
  std::optional<std::string> call(const std::string& command, const std::string& arguments) {
    auto result = client.Post("/ipc/" + command, headers, arguments, "application/json");
    if (!result || result->status != 200 || !result->body.starts_with(R"({"ok":true)"))
      return std::nullopt;
    return result->body;
  }
  httplib::Client client;
  httplib::Headers headers;
};

// The fake cloud answering one share, a bridge program signed in to it, and a core of this
// process reaching it with the same stored session.
struct ShareWorld {
  vnt::testing::PrivateKeyring keyring;
  fakes::CloudServer cloud;
  std::unique_ptr<bridge::testing::BridgeSession> bridge;
  bench::TempFolder dir{"vnt-bench-share-commands"};
  std::shared_ptr<core::AppCore> core;

  ShareWorld() {
    std::string detail = fakes::share_document("s1", "o1");
    detail.insert(detail.size() - 1, R"(,"rules":[],"grants":[],"findings":[])");
    cloud.serve("GET", "/v1/organizations/{orgId}/shares/{shareId}", fakes::cloud_json(200, detail));

    if (!keyring.ready()) throw std::runtime_error("the private keyring did not come up");
    bridge::testing::BridgeOptions options;
    options.extra_arguments = {"--cloud-connect-to", std::to_string(cloud.api().port()),
                               "--cloud-ca", cloud.api().ca_file().string()};
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = keyring.address();
    bridge = std::make_unique<bridge::testing::BridgeSession>(options);
    if (!bridge->started()) throw std::runtime_error(bridge->failure());
    if (auto failed = bridge::testing::sign_in(*bridge, cloud); !failed.empty())
      throw std::runtime_error(failed);

    // The core of this process reads the session the bridge stored, from the same Secret
    // Service, so that both sides pay for reading it alike.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1);
    core::AppCoreOptions core_options;
    core_options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(cloud.endpoint());
    fs::create_directories(dir.path() / "vantorel");
    core = must(core::AppCore::bootstrap(dir.path() / "vantorel" / "app.db", std::nullopt,
                                         std::make_shared<NoEvents>(), {bench::find_git()},
                                         core_options));
    auto guard = must(store::lock_app_db(core->store()));
    if (!guard->execute_batch("INSERT INTO settings (group_id, key, value, source) VALUES "
                              "('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
                              "('cloud', 'sessionExpiresAt', '2099-01-01T00:00:00Z', 'global')"))
      throw std::runtime_error("cannot store the profile");
  }
};

void BM_ShareGet(benchmark::State& state) {
  log::set_stderr_level(log::Level::error);
  static ShareWorld world;
  BridgeClient client(*world.bridge);
  const std::string arguments = R"({"orgId":"o1","shareId":"s1"})";
  bool direct_ok = true;
  bench::alternate(
      state,
      [&] {
        auto detail = world.core->share_client().get_share("o1", "s1");
        direct_ok = direct_ok && detail;
        if (detail) benchmark::DoNotOptimize(share::to_ipc_json(*detail));
      },
      [&] { return direct_ok && client.call("share_get", arguments).has_value(); });
  state.counters["overhead_ms"] = state.counters["ours_ms"] - state.counters["bare_ms"];
}
BENCHMARK(BM_ShareGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);

// A commit whose folder "big" holds 100,000 entries, through one fast-import.
std::string big_folder_stream() {
  std::string stream = "blob\nmark :1\ndata 6\nshare\n\n"
                       "commit refs/heads/main\nmark :2\n"
                       "committer Bench <bench@example.com> 1700000000 +0000\ndata 4\ntree\n";
  char line[64];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(line, sizeof line, "M 100644 :1 big/e%06d\n", i);
    stream += line;
  }
  return stream + "\n";
}

void BM_ShareTreePage500(benchmark::State& state) {
  log::set_stderr_level(log::Level::error);
  bench::TempFolder repo_dir{"vnt-bench-share-commands-repo"};
  bench::git(repo_dir.path(), {"init", "-q", "-b", "main", "."});
  bench::git(repo_dir.path(), {"fast-import", "--quiet"}, big_folder_stream());
  std::string commit = bench::git(repo_dir.path(), {"rev-parse", "refs/heads/main"});
  commit.resize(40);

  bridge::testing::BridgeSession session;
  if (!session.started()) {
    state.SkipWithError(session.failure().c_str());
    return;
  }
  auto opened = must(discovery::open::open_repository_folder(bench::find_git(), repo_dir.path()));
  {
    auto store = must(store::open_app_db(session.database()));
    must(discovery::catalogue::insert_repository(store, opened));
  }
  BridgeClient client(session);
  const std::string arguments =
      R"({"orgId":"o1","repoId":")" + opened.repository.id + R"(","request":{"sourceOid":")" +
      commit + R"(","dir":"big","limit":500,"requestId":"bench-bridge",)"
      R"("rules":[{"path":"big","kind":"include","isDir":true}]}})";

  const engine::GitRepoContext ctx{bench::find_git(), repo_dir.path(), false};
  engine::tree::TreeSessionRegistry registry;
  const share::ShareTreeRequest request{commit, "big", std::nullopt, 500, "bench-local",
                                        {{"big", ShareRuleKind::Include, true}}};
  bench::alternate(
      state,
      [&] { benchmark::DoNotOptimize(share::list_share_tree_children(ctx, registry, "", request)); },
      [&] {
        auto page = client.call("share_tree_children", arguments);
        return page && page->find(R"("nextCursor":"vrt1)") != std::string::npos;
      },
      [&] {
        // Each side opens a listing afresh; the one before is ended outside the timing.
        registry.cancel_request("bench-local");
        (void)client.call("share_tree_cancel", R"({"requestId":"bench-bridge"})");
      });
  state.counters["overhead_ms"] = state.counters["ours_ms"] - state.counters["bare_ms"];
}
BENCHMARK(BM_ShareTreePage500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
