// Speed of URL patterns: compiling the site pattern, and testing a parsed URL.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace {

void BM_CompileSitePattern(benchmark::State& state) {
  for (auto _ : state) {
    auto pattern = umbra::UrlPattern::create("https://zintu.gg/*");
    if (!pattern) state.SkipWithError(pattern.error().message.c_str());
    benchmark::DoNotOptimize(pattern);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileSitePattern);

void BM_TestParsedUrl(benchmark::State& state) {
  // Pattern and URL are built once, outside the timed loop, so only test() is measured.
  const auto pattern = umbra::UrlPattern::create("https://zintu.gg/*");
  const auto url = umbra::parse_url("https://zintu.gg/play?x=1#y");
  if (!pattern || !url) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    const bool matched = pattern->test(*url);
    // A miss is reported as an error, so the timing always describes a matching URL.
    if (!matched) state.SkipWithError("no match");
    // Keeps the compiler from dropping the test() call, whose result is otherwise unused.
    benchmark::DoNotOptimize(matched);
  }
  // One item per iteration, so the report gives tests per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TestParsedUrl);

}  // namespace

BENCHMARK_MAIN();
