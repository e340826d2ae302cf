// Commit explanations, each side alternated with its bare counterpart in one run:
//   BM_LoadSaved  1,000 "ai_load_saved_commit_report" calls through the real bridge program
//                 (HTTP on one kept-alive connection, dispatcher, core) for a saved report,
//                 against 1,000 Assistant::ai_load_saved_commit_report calls in this process on
//                 the same repository. Goal: at most 1 ms added per call (the commit details
//                 panel asks on every selection).
//   BM_Explain    20 regenerated explanations through Assistant::ai_explain_commit, the fake
//                 cloud answering at once, against 20 CloudSync::explain_commit calls with
//                 the same messages. Goal: at most 30 ms added per call (facts, redaction,
//                 reading the answer, the usage row and the save).
// Run pinned (taskset) on a quiet machine; the load at the time belongs with the figures.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "fakes/cloud_server.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/catalogue.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace {
namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kLoads = 1000, kExplains = 20;
// The text field is a JSON document inside a JSON string, hence the escaped quotes: it has to be
// parsed a second time to reach the summary and observed lists.
constexpr const char* kAnswer =
    R"({"model":"m","text":"{\"summary\":[\"s\"],\"observed\":[\"o\"]}","usage":{"inputTokens":1,"outputTokens":2}})";

// AppCore::construct is given a sink, and this one drops each event so that delivering events adds
// nothing to the figures.
class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

// Two cores work on one repository: the bridge program with its own database, and an AppCore in
// this process with another. Each catalogues the repository for itself, so there are two ids, and
// a call must use the id of the side it goes to. Any failed step throws, since figures from a
// half-built setup would mean nothing.
struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    repo = folder.path() / "repo";
    vnt::bench::import_history(repo, 50, 20, 3);
    // Git ends its output with a newline. Taking 40 characters keeps the hexadecimal id alone,
    // which then serves as the report's file name.
    oid = git(repo, {"rev-parse", "HEAD"}).substr(0, 40);
    const fs::path reports = repo / ".git" / "vantorel" / "ai-reports";
    fs::create_directories(reports);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before either side can read it.
    std::ofstream(reports / (oid + ".json"))
        << R"({"version":1,"oid":")" + oid + R"(","explanation":{"model":"m"}})";
    server.serve("POST", "/v1/ai/explain-commit", vnt::fakes::cloud_json(200, kAnswer));

    // The bridge was started when the members were initialised, ahead of this body, so a failed
    // start shows up here.
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto store = vnt::store::open_app_db(bridge.database());
    if (!store) throw std::runtime_error(store.error().fmt_display());
    bridge_id = vnt::bench::catalogue_folder(*store, vnt::bench::find_git(), repo);

    vnt::core::AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<const vnt::cloud::CloudEndpoint>(server.endpoint());
    // The transport is made from the endpoint while options still holds it. Further down options
    // is moved into construct and must not be read again.
    options.cloud_transport = vnt::cloud::HttpCloudTransport::for_endpoint(*options.cloud_endpoint);
    options.credential_access = secrets;
    vnt::core::GitRuntimeResolution resolution;
    resolution.runtime = vnt::core::SelectedGitRuntime{
        vnt::bench::find_git(), "", vnt::core::GitRuntimeSource::System, false};
    auto built = vnt::core::AppCore::construct(folder.path() / "data" / "vantorel" / "app.db",
                                               std::move(resolution), std::make_shared<NullSink>(),
                                               std::move(options));
    if (!built) throw std::runtime_error(built.error().fmt_display());
    core = std::move(*built);
    core_id = vnt::bench::catalogue_folder(core->store(), vnt::bench::find_git(), repo);
    // secrets is the same object that was handed to the core in the options, so the session can be
    // stored after the core is built.
    secrets->put(vnt::broker::CLOUD_SESSION_ENTRY,
                 vnt::broker::write_stored_session({"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
    if (auto written = core->cloud().write_setting("cloud", "sessionExpiresAt", "2099-01-01T00:00:00Z");
        !written)
      throw std::runtime_error(written.error().fmt_display());
    if (auto given = core->assistant().ai_feature_consent_set("explain-commit",
                                                  vnt::ai_gateway::ProviderKind::VantorelHosted,
                                                  vnt::ai_gateway::DataClass::Class1RepoMetadata,
                                                  true, true);
        !given)
      throw std::runtime_error(given.error().fmt_display());

    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    // Without this, Nagle's algorithm could hold back small writes, and that wait would be counted
    // as bridge time.
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);
  }

  // True needs three things: an answer at all, status 200, and a body that begins with {"ok":true.
  // The order matters, because result must not be dereferenced when the connection failed. rfind
  // with position 0 looks at the start of the body only, so a long answer is not searched.
  bool call(const std::string& command, const std::string& arguments) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/" + command, headers, arguments, "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0;
  }

  // Members are destroyed in reverse order, so the client and the core go first, then the bridge
  // and the fake cloud, and the folder that holds their files goes last.
  vnt::bench::TempFolder folder{"vnt-bench-ai-explain"};
  fs::path repo;
  std::string oid;
  vnt::fakes::CloudServer server;
  vnt::bridge::testing::BridgeSession bridge;
  std::string bridge_id, core_id;
  std::shared_ptr<vnt::credentials::MemoryCredentialAccess> secrets =
      std::make_shared<vnt::credentials::MemoryCredentialAccess>();
  std::shared_ptr<vnt::core::AppCore> core;
  std::unique_ptr<httplib::Client> client;
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks. Each fetches it before calling
  // alternate, so the setup stays outside the two sides being compared.
  static Fixture f;
  return f;
}

void BM_LoadSaved(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string arguments = R"({"repoId":")" + f.bridge_id + R"(","oid":")" + f.oid + "\"}";
  // The bare side returns nothing, so its failures are kept in ok and reported by the other side's
  // return value.
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kLoads; ++i) {
          auto saved = f.core->assistant().ai_load_saved_commit_report(f.core_id, f.oid);
          // saved says that the call succeeded and *saved that a report was found. A missing
          // report counts as a failure, because an empty lookup would make the bare side look too
          // fast.
          ok = ok && saved && *saved;
        }
      },
      [&] {
        for (int i = 0; i < kLoads; ++i)
          if (!f.call("ai_load_saved_commit_report", arguments)) return false;
        return ok;
      });
}

void BM_Explain(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::json::Value messages = vnt::json::Value::array();
  for (const char* role : {"system", "user"}) {
    vnt::json::Value message = vnt::json::Value::object();
    // Two messages of 2,000 characters each, so the bare request carries 4,000 characters of
    // content.
    message.set("content", std::string(2000, 'x'));
    message.set("role", role);
    messages.push_back(std::move(message));
  }
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kExplains; ++i)
          ok = ok && f.core->cloud().explain_commit("explain-commit", messages, 2400, std::nullopt);
      },
      [&] {
        for (int i = 0; i < kExplains; ++i)
          if (!f.core->assistant().ai_explain_commit(f.core_id, f.oid, true, std::nullopt)) return false;
        return ok;
      });
}

// The iteration count is fixed at one because a single pass already holds 1,000 calls, or 20
// explanations. The library would otherwise choose a count of its own.
BENCHMARK(BM_LoadSaved)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Explain)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
