// The secret scanner over a 4 MiB log text without secrets (but with the words, signs and
// addresses its passes look for) and over a 4 MiB log text holding 10,000 secrets of every
// kind. Every pass is one left-to-right scan, so the goals are at least 50 MB/s on the clean
// text and at most 3 times slower with the secrets (compare bytes_per_second of the two).
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "vantorel/ai-gateway/ai-gateway.h"

namespace {

constexpr std::size_t kTextBytes = 4u << 20;
constexpr std::size_t kSecrets = 10000;

// Lines a log holds, with near misses for every pass: a short bearer, a URL with a user
// name only, assignments that are not secret, prefixes inside longer words.
constexpr std::array<std::string_view, 8> kCleanLines = {
    "2026-12-17T03:41:44Z INFO app_core: fetch remote=origin url=ssh://git@example.com/r.git "
    "status=ok duration_ms=42\n",
    "2026-12-17T03:41:45Z DEBUG http: GET https://api.example.com/v1/repos?page=2 -> 200 "
    "Authorization: Bearer short\n",
    "2026-12-17T03:41:46Z INFO git: ran \"git log --format=%H -n 50\" exit=0 bytes=8123\n",
    "2026-12-17T03:41:47Z WARN watcher: lost events under /home/user/src/project, "
    "rescanning; LOG_LEVEL=debug MAX_JOBS=4\n",
    "2026-12-17T03:41:48Z INFO composer: grouped 14 files into 3 commits (risk=low) for "
    "branch feature/task-manager-sketch\n",
    "2026-12-17T03:41:49Z INFO doctor: --- BEGIN REPORT --- findings=0 askmeanything=1 "
    "x-vantorel-trace: abc\n",
    "2026-12-17T03:41:50Z ERROR cloud: refused with HTTP 503; retry in 30 s (attempt 2 of "
    "5); the bearer of bad news\n",
    "2026-12-17T03:41:51Z INFO status: 3 staged, 1 unstaged, 0 conflicted; upstream "
    "origin/main ahead=1 behind=0\n",
};

const std::string kBody = "0123456789abcdefghijKLMNOP";

// One secret of each kind in turn, each on a line of its own.
std::string secret_line(std::size_t i) {
  switch (i % 10) {
    case 0: return "Authorization: Bearer " + kBody + "+/" + kBody + "\n";
    case 1: return "push https://alice:" + kBody + "@example.com/r.git\n";
    case 2: return "token vra_" + kBody.substr(0, 22) + "." + kBody + kBody.substr(0, 17) + "\n";
    case 3: return "x-vantorel-capability: " + kBody + "." + kBody + kBody + "\n";
    case 4: return "export DB_PASSWORD=" + kBody + "\n";
    case 5: return "GH ghp_" + kBody + "\n";
    case 6: return "slack xoxb-" + kBody + "\n";
    case 7: return "aws AKIAABCDEFGHIJ012345\n";
    case 8: return "key sk-ant-api03-" + kBody + "\n";
    default:
      return "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEI" + kBody + "\n-----END EC PRIVATE KEY-----\n";
  }
}

std::string clean_text() {
  std::string text;
  text.reserve(kTextBytes + 256);
  for (std::size_t i = 0; text.size() < kTextBytes; ++i) text += kCleanLines[i % kCleanLines.size()];
  text.resize(kTextBytes);
  return text;
}

std::string text_with_secrets() {
  std::string secrets;
  for (std::size_t i = 0; i < kSecrets; ++i) secrets += secret_line(i);
  if (secrets.size() >= kTextBytes) throw std::runtime_error("the secrets fill the whole text");
  // The secrets spread evenly between whole clean lines, the text as long as the clean one.
  const std::size_t clean_budget = kTextBytes - secrets.size();
  std::string text;
  text.reserve(kTextBytes + 4096);
  std::size_t line = 0;
  std::size_t clean_bytes = 0;
  for (std::size_t i = 0; i < kSecrets; ++i) {
    const std::size_t until = (i + 1) * (clean_budget / kSecrets);
    while (clean_bytes + kCleanLines[line % kCleanLines.size()].size() <= until) {
      clean_bytes += kCleanLines[line % kCleanLines.size()].size();
      text += kCleanLines[line++ % kCleanLines.size()];
    }
    text += secret_line(i);
  }
  while (text.size() < kTextBytes) text += kCleanLines[line++ % kCleanLines.size()];
  text.resize(kTextBytes);
  return text;
}

void run(benchmark::State& state, const std::string& text, std::uint32_t expected_minimum) {
  std::uint32_t replaced = 0;
  for (auto _ : state) {
    auto redacted = vnt::ai_gateway::redact_secrets(text);
    replaced = redacted.report.total();
    benchmark::DoNotOptimize(redacted);
  }
  if (replaced < expected_minimum) state.SkipWithError("the scanner missed secrets");
  state.counters["replaced"] = replaced;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Redact_Clean(benchmark::State& state) {
  static const std::string text = clean_text();
  run(state, text, 0);
}

void BM_Redact_TenThousandSecrets(benchmark::State& state) {
  static const std::string text = text_with_secrets();
  run(state, text, kSecrets);
}

}  // namespace

BENCHMARK(BM_Redact_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redact_TenThousandSecrets)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
