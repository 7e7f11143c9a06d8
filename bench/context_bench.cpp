// Start-up cost of the application context, and the cost of serving the start page's
// image from the compressed embedded assets (every lookup decompresses anew).
#include <benchmark/benchmark.h>

#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"

namespace {

void BM_BuildAppContext(benchmark::State& state) {
  const umbra::EmbeddedAssets assets = zintu::embedded_assets();
  for (auto _ : state) {
    umbra::AppContext context = zintu::build_app_context(assets);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMicrosecond);

void BM_GetAsset(benchmark::State& state, const char* path) {
  const umbra::EmbeddedAssets assets = zintu::embedded_assets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = assets.get(path);
    if (!file) {
      state.SkipWithError("asset missing");
      break;
    }
    bytes = file->size();
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_GetAsset, icon_png, "/icon.png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetAsset, index_html, "/index.html")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
