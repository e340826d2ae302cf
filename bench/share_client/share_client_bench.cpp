// What a user waits for each time a repository's share panel opens: `list_shares` of 2,000
// shares (the GET through the cloud transport with the stored session, the answer read into
// records, the share cache's replacement, the page's JSON answer) against the same GET sent
// bare over a fresh connection, the same answer parsed, and the same 2,000 rows inserted bare
// in one transaction (in a database file of its own), to the same fake cloud on 127.0.0.1,
// alternating in one run. Both sides pay the fake's own time alike. Goal: ratio at most 1.3.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "fakes/cloud_server.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/http/http.h"
#include "vantorel/json/json.h"

namespace {

using namespace vnt;

constexpr int kShares = 2000;
constexpr std::string_view kQuery =
    "/v1/organizations/org-1/shares?provider=github&instanceOrigin=https%3A%2F%2Fgithub.com"
    "&providerRepositoryId=12345";

std::string share_json(int i) {
  const std::string id = "share-" + std::to_string(i);
  return R"({"id":")" + id + R"(","orgId":"org-1","slug":")" + id + R"(","name":"Share )" +
         std::to_string(i) +
         R"(","providerRepositoryId":"12345","instanceOrigin":"https://github.com",)"
         R"("provider":"github","sourceBranch":"main","rootPath":"src","mode":"read-only",)"
         R"("recipientPushTarget":"pull-request","status":"active","statusDetail":null,)"
         R"("historyPolicy":"snapshot","latestRulesGeneration":2,"activeRulesGeneration":2,)"
         R"("policyGeneration":1,"authorizationGeneration":1,"backendGeneration":1,)"
         R"("sourceAuthorityGeneration":1,"authorizationPropagation":{"state":"current",)"
         R"("requiredGeneration":1,"nativeGeneration":1,"updatedAt":"2026-01-01T00:00:00Z",)"
         R"("errorCode":null},"defaultBranch":"main","cloneUrl":"https://git.cloud.test/x.git",)"
         R"("createdBy":"acct-1","createdAt":"2026-01-01T00:00:00Z",)"
         R"("updatedAt":"2026-01-01T00:00:00Z","revokedAt":null,"sync":{"state":"idle",)"
         R"("lastSyncedAt":"2026-01-01T00:00:00Z","behindBy":null,"detail":null,)"
         R"("lastCheckedAt":null,"pausedReason":null},"counts":{"rules":3,"grants":2,)"
         R"("filesApprox":120},"branches":[{"id":"b-1","name":"main","sourceBranch":"main",)"
         R"("primary":true,"state":"active","activatedAt":"2026-01-01T00:00:00Z","sync":)"
         R"({"state":"idle","lastSyncedAt":null,"behindBy":null,"detail":null,)"
         R"("lastCheckedAt":null,"pausedReason":null}}]})";
}

std::string answer_text() {
  std::string text = R"({"shares":[)";
  for (int i = 0; i < kShares; ++i) text += (i ? "," : "") + share_json(i);
  return text + R"(],"opaqueShares":[]})";
}

template <class T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().what_happened);
  return std::move(result).value();
}

struct Setup {
  bench::TempFolder dir{"vnt-bench-share-client"};
  fakes::CloudServer server;
  store::AppStore store;
  // The bare side's rows go to a database file of their own, so that each side pays the
  // checkpoints of its own write-ahead log: in one file, the checkpoint that the bare rows made
  // due fell on the client's commit right after them, every time.
  store::AppStore bare_store;
  std::unique_ptr<core::ShareServiceClient> client;

  static void run_all(const store::AppStore& on, std::initializer_list<std::string_view> batch) {
    auto guard = must(store::lock_app_db(on));
    for (std::string_view sql : batch)
      if (auto done = guard->execute_batch(sql); !done) throw std::runtime_error(done.error().message);
  }

  Setup() {
    server.serve("GET", "/v1/organizations/{orgId}/shares", fakes::cloud_json(200, answer_text()));
    store = must(store::open_app_db(dir.path() / "app.db"));
    bare_store = must(store::open_app_db(dir.path() / "bare.db"));
    auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
    secrets->put(broker::CLOUD_SESSION_ENTRY,
                 broker::write_stored_session({"tok-1", "rt-1", "acct-1", "d1", "2099-01-01T00:00:00Z"}));
    auto broker = std::make_shared<broker::CredentialBroker>(
        store, std::make_unique<broker::OsCredentialStore>(secrets));
    const cloud::CloudEndpoint endpoint = server.endpoint();
    auto cloud = std::make_shared<cloud::CloudSync>(
        store, broker, endpoint, cloud::HttpCloudTransport::for_endpoint(endpoint));
    constexpr std::string_view repository =
        "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES "
        "('repo-1', 'h', '{}', '2026-01-01T00:00:00Z')";
    run_all(store, {repository,
                    "INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', 'profile', "
                    "'{\"userId\":\"acct-1\"}', 'global')"});
    run_all(bare_store,
            {repository,
             "CREATE TABLE bare_cache (account_id TEXT NOT NULL, org_id TEXT NOT NULL, "
             "repository_id TEXT NOT NULL REFERENCES repositories(id) ON DELETE CASCADE, "
             "share_id TEXT NOT NULL, payload_json TEXT NOT NULL CHECK (json_valid(payload_json)), "
             "fetched_at TEXT NOT NULL, PRIMARY KEY (account_id, org_id, repository_id, share_id))"});
    client = std::make_unique<core::ShareServiceClient>(must(share::ShareCache::open(store)), cloud);
  }
};

// The same exchange with nothing of the client's: a fresh connection, the body parsed, and
// one row per share written in one transaction with the share's own JSON text.
bool bare_list(const Setup& setup, http::HttpTransport& http, const std::string& url) {
  std::string body;
  http::ResponseHandler handler;
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
    body.append(chunk);
    return {};
  };
  auto head = http.send({.url = url,
                         .headers = {{"Authorization", "Bearer tok-1"}},
                         .follow_redirects = false,
                         .timeout = std::chrono::seconds(15),
                         .fresh_connection = true,
                         .path_as_is = true},
                        handler);
  if (!head || head->status != 200) return false;
  auto parsed = json::parse(body);
  if (!parsed) return false;
  const json::Value* shares = parsed->find("shares");
  if (!shares || !shares->is_array()) return false;
  auto guard = store::lock_app_db(setup.bare_store);
  if (!guard) return false;
  store::Connection& db = guard->connection();
  auto tx = db.begin(store::TransactionKind::immediate);
  if (!tx) return false;
  if (!db.execute("DELETE FROM bare_cache WHERE account_id = ?1 AND org_id = ?2 AND repository_id = ?3",
                  "acct-1", "org-1", "repo-1"))
    return false;
  auto insert = db.prepare(
      "INSERT INTO bare_cache (account_id, org_id, repository_id, share_id, payload_json, "
      "fetched_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!insert) return false;
  for (const json::Value& share : shares->as_array()) {
    insert->reset();
    const json::Value* id = share.find("id");
    if (!id || !id->is_string()) return false;
    if (!insert->bind_all("acct-1", "org-1", "repo-1", id->as_string(), share.dump(),
                          "2026-01-01T00:00:00Z") ||
        !insert->run())
      return false;
  }
  return static_cast<bool>(tx->commit());
}

void BM_ShareList2000(benchmark::State& state) {
  Setup setup;
  const cloud::CloudEndpoint endpoint = setup.server.endpoint();
  http::CurlOptions options;
  options.ca_file = endpoint.ca_file;
  options.connect_to = endpoint.connect_to;
  auto http = std::shared_ptr<http::HttpTransport>(http::make_curl_transport(options));
  const std::string url = endpoint.api_origin + std::string(kQuery);
  const share::ShareCacheKey key{"acct-1", "org-1", "repo-1"};
  const share::ShareSourceIdentity source{"github", "https://github.com", "12345"};
  bool ok = true;
  bench::alternate(
      state, [&] { ok = ok && bare_list(setup, *http, url); },
      [&] {
        auto listed = setup.client->list_shares(key, source);
        if (!listed || listed->size() != static_cast<std::size_t>(kShares)) return false;
        std::string page = share::to_ipc_json(*listed);
        benchmark::DoNotOptimize(page);
        return ok;
      });
}

BENCHMARK(BM_ShareList2000)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
