// A share detail with 10,000 grants of three tokens each and 2,000 findings, as the service
// sends it when a large share's detail opens: parsed and read into its record, against the
// parse of the same text alone, the two alternating in one run. Goals: parse and read at
// most 1.5 times the parse alone (counter `ratio`), and a peak heap while reading at most
// twice the heap of the parsed document (`memory_ratio`): the values a detail sets aside
// and the texts its records keep are moved out of the document, not copied.
#include <string>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/heap.h"
#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"

namespace {

using namespace vnt;

std::string id(std::string_view stem, int i) {
  return "\"" + std::string(stem) + std::to_string(i) + "\"";
}

std::string token(int grant, int k) {
  return R"({"id":)" + id("tok-", grant * 3 + k) + R"(,"label":"laptop )" + std::to_string(k) +
         R"(","createdAt":"2026-03-01T10:00:00Z","lastUsedAt":"2026-03-02T11:30:00Z",)"
         R"("expiresAt":null,"revokedAt":null})";
}

std::string grant(int i) {
  std::string out = R"({"id":)" + id("grant-", i) + R"(,"shareId":"share-1","recipient":{"userId":)" +
                    id("user-", i) + R"(,"email":"person)" + std::to_string(i) +
                    R"(@example.com","displayName":"Person )" + std::to_string(i) +
                    R"("},"role":"read","status":"active","expiresAt":"2027-01-01T00:00:00Z",)"
                    R"("createdBy":"owner-1","createdAt":"2026-02-01T09:00:00Z","revokedAt":null,)"
                    R"("lastAccessAt":"2026-03-03T08:00:00Z","tokens":[)";
  for (int k = 0; k < 3; ++k) out += (k ? "," : "") + token(i, k);
  return out + "]}";
}

std::string finding(int i) {
  return R"({"id":)" + id("finding-", i) +
         R"(,"shareId":"share-1","rulesGeneration":4,"sourceOid":"0123456789abcdef0123456789abcdef01234567",)"
         R"("path":"src/module_)" + std::to_string(i / 100) + "/file_" + std::to_string(i) +
         R"(.cpp","category":"high-entropy","scannerRule":"entropy.v2",)"
         R"("subjectDigest":"sha256:89abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567",)"
         R"("disposition":"advisory","acknowledgeable":true,"state":"open",)"
         R"("observedAt":"2026-03-01T12:00:00Z"})";
}

std::string detail_text() {
  std::string text =
      R"({"id":"share-1","orgId":"org-1","slug":"big","name":"Big share",)"
      R"("providerRepositoryId":"123456","instanceOrigin":"https://github.com","provider":"github",)"
      R"("sourceBranch":"main","mode":"pr-bridge","status":"active","historyPolicy":"snapshot",)"
      R"("latestRulesGeneration":4,"activeRulesGeneration":4,"policyGeneration":2,)"
      R"("authorizationGeneration":9,"backendGeneration":1,"sourceAuthorityGeneration":3,)"
      R"("authorizationPropagation":{"state":"current","requiredGeneration":9,"nativeGeneration":9,)"
      R"("updatedAt":"2026-03-01T10:00:00Z"},"defaultBranch":"main",)"
      R"("cloneUrl":"https://share.example.com/org-1/big.git","createdBy":"owner-1",)"
      R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-03-01T00:00:00Z",)"
      R"("sync":{"state":"idle","lastSyncedAt":"2026-03-01T00:00:00Z"},)"
      R"("counts":{"rules":1,"grants":10000,"filesApprox":120000},)"
      R"("branches":[{"id":"b-1","name":"main","sourceBranch":"main","primary":true,)"
      R"("state":"active","sync":{"state":"idle"}}],)"
      R"("rules":[{"id":"rule-1","path":"src","kind":"include","isDir":true}],"grants":[)";
  for (int i = 0; i < 10000; ++i) text += (i ? "," : "") + grant(i);
  text += R"(],"findings":[)";
  for (int i = 0; i < 2000; ++i) text += (i ? "," : "") + finding(i);
  return text + "]}";
}

// The most heap `work` held beyond what was held before it.
template <class F>
std::size_t peak_heap(F&& work) {
  const vnt::bench::HeapPeak heap;
  work();
  return heap.held();
}

void BM_ShareDetail10kGrants(benchmark::State& state) {
  static const std::string text = detail_text();
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        auto parsed = json::parse(text);
        if (!parsed) ok = false;
        benchmark::DoNotOptimize(parsed);
      },
      [&] {
        auto parsed = json::parse(text);
        if (!parsed) return false;
        auto detail = share::ShareDetail::deserialize_json_value(std::move(parsed).value());
        benchmark::DoNotOptimize(detail);
        return ok && detail.has_value() && detail->grants.size() == 10000;
      });
  const std::size_t document = peak_heap([&] {
    auto parsed = json::parse(text);
    benchmark::DoNotOptimize(parsed);
  });
  const std::size_t reading = peak_heap([&] {
    auto parsed = json::parse(text);
    auto detail = share::ShareDetail::deserialize_json_value(std::move(parsed).value());
    benchmark::DoNotOptimize(detail);
  });
  state.counters["document_heap_kb"] = static_cast<double>(document) / 1024.0;
  state.counters["read_peak_heap_kb"] = static_cast<double>(reading) / 1024.0;
  state.counters["memory_ratio"] = static_cast<double>(reading) / static_cast<double>(document);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ShareDetail10kGrants)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
