// The readers of input from outside the program, at the sizes they are bounded to: the
// largest hand-over message (all separators), call arguments and a window-state file
// at the deepest accepted nesting, and text far deeper that is refused before parsing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../umbra/src/core/call_endpoint.hpp"
#include "../umbra/src/plugins/single_instance.hpp"
#include "umbra/plugins/window_state.hpp"

namespace {

namespace si = umbra::single_instance;

void BM_DecodeLargestHandOver(benchmark::State& state) {
  const std::string payload(si::kMaxPayload, '\0');
  for (auto _ : state) {
    auto message = si::decode_message(si::kCurrentForm, payload);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_DecodeLargestHandOver)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> nested_arrays(std::size_t depth) {
  std::string text = "{\"url\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  return {text.begin(), text.end()};
}

void BM_ReadCallPayload(benchmark::State& state) {
  const auto body = nested_arrays(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto payload = umbra::read_call_payload("application/json", body);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_ReadCallPayload)->Arg(127)->Arg(70'000)->Unit(benchmark::kMicrosecond);

void BM_ParseStateFile(benchmark::State& state) {
  const std::string text = umbra::window_state::format_state_file(
      {{"main", {1280, 720, 100, 50, 0, 0, false, true, true, false}}});
  for (auto _ : state) {
    auto states = umbra::window_state::parse_state_file(text);
    benchmark::DoNotOptimize(states);
  }
}
BENCHMARK(BM_ParseStateFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
