// Serving the local pages: the path resolution, the lookups (each decompresses anew)
// and the content typing behind one request of the start page, its image, and a path
// that names no file (answered with the start page after three misses).
#include <benchmark/benchmark.h>

#include <string>

#include "../umbra/src/core/local_pages.hpp"
#include "context/embedded_assets.hpp"

namespace {

void BM_ServeLocalPage(benchmark::State& state, const char* path) {
  const umbra::EmbeddedAssets assets = zintu::embedded_assets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto page = umbra::serve_local_page(assets, path);
    if (!page) {
      state.SkipWithError("nothing served");
      break;
    }
    bytes = page->bytes.size();
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_ServeLocalPage, root, "/")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServeLocalPage, icon_png, "/icon.png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServeLocalPage, missing, "/no/such/page")->Unit(benchmark::kMicrosecond);

void BM_LocalAssetKey(benchmark::State& state) {
  std::string path;
  for (int i = 0; i < 16; ++i) path += "/caf%C3%A9%20dir%FF";
  path += "/";
  for (auto _ : state) {
    auto key = umbra::local_asset_key(path);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_LocalAssetKey);

}  // namespace

BENCHMARK_MAIN();
