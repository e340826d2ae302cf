// The credential redaction every doctor export, scan finding and evidence value passes, over
// a 4 MiB text shaped like a technical report: remote lines in every URL form (scp-like and
// ext:: included), signed and token-bearing query strings, program-running configuration
// entries and plain finding lines. Once clean of credentials and once with one on every
// line; the goal is at least 80 MB/s for both.
#include <array>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "vantorel/git-native-adapter/redact.h"

namespace {

constexpr std::size_t kTextBytes = 4u << 20;

constexpr std::array<std::string_view, 8> kCleanLines = {
    "  remote: origin\thttps://example.com/team/app.git (fetch)\n",
    "  remote: mirror\tgit@example.com:team/app.git (push)\n",
    "    evidence cfg: filter.lfs.clean = git-lfs\n",
    "  Branch deleted: feature/login: feature/login was deleted (recorded by the flight recorder).\n",
    "    evidence wt-1: Worktree = /home/user/src/app-wt (missing on disk)\n",
    "  - local-data: available, recreate the branch at the captured tip\n",
    "    root cause: Config copied from another machine or written by a tool\n",
    "  remote: cdn\thttps://blob.example.com/r.git?page=2&sv=1 (fetch)\n",
};

constexpr std::array<std::string_view, 8> kSecretLines = {
    "  remote: origin\thttps://bob:TOKEN0123456789@example.com/team/app.git (fetch)\n",
    "  remote: mirror\tghp_0123456789abcdefABCDEF@example.com:team/app.git (push)\n",
    "  remote: ftp\tftps://bob:TOKEN0123456789@example.com/r.git (fetch)\n",
    "  remote: ext\text::ssh -p 22 bob:TOKEN0123456789@example.com %S r (fetch)\n",
    "  remote: cdn\thttps://blob.example.com/r.git?sv=1&sig=TOKEN0123456789 (fetch)\n",
    "    evidence cfg: core.sshcommand = sshpass -p TOKEN0123456789 ssh\n",
    "    evidence cfg: credential.helper = \"!f() { echo password=TOKEN0123456789; }; f\"\n",
    "  remote: gl\thttps://gitlab.example.com/r.git?private_token=TOKEN0123456789 (fetch)\n",
};

template <std::size_t N>
std::string text_of(const std::array<std::string_view, N>& lines) {
  std::string text;
  text.reserve(kTextBytes + 256);
  for (std::size_t i = 0; text.size() < kTextBytes; ++i) text += lines[i % lines.size()];
  text.resize(kTextBytes);
  return text;
}

void run(benchmark::State& state, const std::string& text, bool must_change) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::string redacted = vnt::git::redact_command_text(text);
    size = redacted.size();
    benchmark::DoNotOptimize(redacted);
  }
  if (must_change && size == text.size()) state.SkipWithError("nothing was redacted");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ExportRedaction_Clean(benchmark::State& state) {
  static const std::string text = text_of(kCleanLines);
  run(state, text, false);
}

void BM_ExportRedaction_EveryLineACredential(benchmark::State& state) {
  static const std::string text = text_of(kSecretLines);
  run(state, text, true);
}

}  // namespace

BENCHMARK(BM_ExportRedaction_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRedaction_EveryLineACredential)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
