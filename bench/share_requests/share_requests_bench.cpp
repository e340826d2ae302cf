// A share creation request as the wizard sends it when a large rule set is previewed again:
// 2,000 rules and 200 recipients, parsed, read into its record and written as the body the
// sharing service receives, against the parse of the same text alone, the two alternating in
// one run. Goal: at most 2 times the parse alone (counter `ratio`).
#include <string>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"

namespace {

using namespace vnt;

std::string request_text() {
  std::string text =
      R"({"accountId":"acct-1","orgId":"org-1","repositoryId":"repo-1","requestId":"req-1",)"
      R"("name":"Big share","slug":"big-share","sourceAuthorityEvidenceId":"ev-1",)"
      R"("sourceReviewReceiptId":"rc-1","mutationPreviewId":null,"providerRepositoryId":"123",)"
      R"("instanceOrigin":"https://github.com","sourceBranch":"refs/heads/main",)"
      R"("observedSourceOid":"0123456789abcdef0123456789abcdef01234567",)"
      R"("reviewedTreeOid":"89abcdef0123456789abcdef0123456789abcdef",)"
      R"("reviewManifestDigest":"6f1ed002ab5595859014ebf0951522d9d5c1f8a1e4b0c8d3b7a6f5e4d3c2b1a0",)"
      R"("rules":[)";
  for (int i = 0; i < 2000; ++i) {
    text += i ? "," : "";
    text += R"({"path":"src/module_)" + std::to_string(i / 20) + "/part_" + std::to_string(i) +
            R"(","kind":")" + (i % 5 ? "include" : "exclude") + R"(","isDir":)" +
            (i % 3 ? "true" : "false") + "}";
  }
  text += R"(],"reviewedFindingsDigest":"f00d","acknowledgedFindingDigests":["a1","b2"],)"
          R"("recipients":[)";
  for (int i = 0; i < 200; ++i) {
    text += i ? "," : "";
    text += R"({"email":"person)" + std::to_string(i) + R"(@example.com","role":")" +
            (i % 2 ? "read" : "write") + R"(","expiresAt":"2027-01-01T23:59:59.999Z"})";
  }
  return text + R"(],"mode":"pr-bridge","rootPath":null,"transportConsentId":"tc-1",)"
                R"("ciConsentId":"ci-1","recipientPushTarget":"direct"})";
}

void BM_ShareCreate2000Rules(benchmark::State& state) {
  static const std::string text = request_text();
  vnt::bench::alternate(
      state,
      [&] {
        auto parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
      },
      [&] {
        auto parsed = json::parse(text);
        if (!parsed) return false;
        auto request = share::read_share_request<share::ShareCreateRequest>(*parsed);
        if (!request || request->rules.size() != 2000) return false;
        std::string body = share::request_body(*request).dump();
        benchmark::DoNotOptimize(body.data());
        return body.size() > text.size() / 2;
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ShareCreate2000Rules)->Unit(benchmark::kMillisecond)->Iterations(200);

// Each step alone, its input made outside the timing, to see where the time goes: 0 the
// parse, 1 the record read from the parsed value, 2 the body built, 3 the body written.
void BM_ShareCreateStep(benchmark::State& state) {
  static const std::string text = request_text();
  const json::Value parsed = json::parse(text).value();
  const share::ShareCreateRequest request =
      share::read_share_request<share::ShareCreateRequest>(parsed).value();
  const json::Value body = share::request_body(request);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(json::parse(text)); break;
      case 1:
        benchmark::DoNotOptimize(share::read_share_request<share::ShareCreateRequest>(parsed));
        break;
      case 2: benchmark::DoNotOptimize(share::request_body(request)); break;
      default: benchmark::DoNotOptimize(body.dump()); break;
    }
  }
}
BENCHMARK(BM_ShareCreateStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
