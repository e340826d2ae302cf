// Goal: serving the application script costs at most 1.1x a bare decompression of its stream.
// The size report (application script <= 450 KB compressed, table <= 1.5 MB) prints first.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <string>

#include "vantorel/context/context.h"
#include "vantorel/ui-assets/ui-assets.h"

namespace {

using vnt::context::AssetEntry;

// The largest script of the table: the application itself.
const AssetEntry& application_script() {
  const auto& table = vnt::ui_assets::embedded_assets();
  const AssetEntry* best = nullptr;
  for (const AssetEntry& e : table.entries())
    if (e.key.ends_with(".js") &&
        (best == nullptr || table.streams()[e.stream].size() > table.streams()[best->stream].size()))
      best = &e;
  return *best;
}

void BM_ServeApplicationScript(benchmark::State& state) {
  const auto context = vnt::context::generated_context(vnt::ui_assets::embedded_assets());
  const std::string key(application_script().key);
  for (auto _ : state) {
    auto served = vnt::context::serve(context, key);
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(BM_ServeApplicationScript)->Unit(benchmark::kMicrosecond);

void BM_BareBrotliDecompression(benchmark::State& state) {
  const auto& table = vnt::ui_assets::embedded_assets();
  const std::uint32_t index = application_script().stream;
  const std::string_view stream = table.streams()[index];
  // Into fresh memory each time, as an answer needs its own bytes.
  for (auto _ : state) {
    std::string out(table.stream_sizes()[index], '\0');
    std::size_t size = out.size();
    BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BareBrotliDecompression)->Unit(benchmark::kMicrosecond);

void print_size_report() {
  const auto& table = vnt::ui_assets::embedded_assets();
  std::size_t total = 0;
  for (std::string_view s : table.streams()) total += s.size();
  const AssetEntry& app = application_script();
  std::printf("size report: application script %zu compressed bytes (budget 460800); "
              "table %zu bytes in %zu streams for %zu keys (budget 1572864)\n",
              table.streams()[app.stream].size(), total, table.streams().size(),
              table.entries().size());
}

}  // namespace

int main(int argc, char** argv) {
  print_size_report();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
