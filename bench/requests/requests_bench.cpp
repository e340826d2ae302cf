// Reading a "repository_commit" call whose request stages 10,000 paths, and a
// "repository_resolve_conflict" call that writes 1 MiB of content: the body parsed into a
// value and the request read from it, as an entry point does, against the parse of the same
// text into a value alone: what reading the record adds to parsing. Goal: at most 1.3 times
// the parse alone.
#include <string>

#include <benchmark/benchmark.h>

#include "vantorel/requests/requests.h"

namespace {

using namespace vnt;
using namespace vnt::requests;

std::string commit_call() {
  std::string text =
      R"({"repoId":"repo-1","request":{"requestId":"r-1","message":"Update","amend":false,)"
      R"("profileId":"repository-git-config","sign":false,)"
      R"("expectedIndexTreeOid":"0123456789abcdef0123456789abcdef01234567",)"
      R"("expectedHeadRef":"refs/heads/main","expectedStagedPaths":[)";
  for (int i = 0; i < 10000; ++i) {
    if (i > 0) text += ',';
    text += "\"src/module_" + std::to_string(i / 100) + "/file_" + std::to_string(i) + ".cpp\"";
  }
  text += "]}}";
  return text;
}

std::string conflict_call() {
  std::string content;
  while (content.size() < (1u << 20)) content += "int value = 42; // a line of source \\n";
  return R"({"repoId":"repo-1","request":{"path":"src/a.cpp","expectedStateToken":"v1:a:b:c:d",)"
         R"("resolution":{"kind":"write","content":")" +
         content + "\"}}}";
}

template <class T>
void ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto body = json::parse(text);
    if (!body) state.SkipWithError(body.error().message.c_str());
    auto request = from_command_arg<T>(CommandCall{"bench", &*body}, "request");
    if (!request) state.SkipWithError(request.error().text.c_str());
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parse_alone(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto parsed = json::parse(text);
    if (!parsed) state.SkipWithError(parsed.error().message.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CommitRequest_Ours(benchmark::State& state) {
  static const std::string text = commit_call();
  ours<CommitRequest>(state, text);
}
void BM_CommitRequest_ParseAlone(benchmark::State& state) {
  static const std::string text = commit_call();
  parse_alone(state, text);
}
void BM_ConflictWrite1MiB_Ours(benchmark::State& state) {
  static const std::string text = conflict_call();
  ours<git::ConflictResolutionRequest>(state, text);
}
void BM_ConflictWrite1MiB_ParseAlone(benchmark::State& state) {
  static const std::string text = conflict_call();
  parse_alone(state, text);
}

BENCHMARK(BM_CommitRequest_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitRequest_ParseAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConflictWrite1MiB_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConflictWrite1MiB_ParseAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
