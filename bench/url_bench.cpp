// URL parsing speed over every input of the conformance data (with its base), and on a
// typical navigation address.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "umbra/url.hpp"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base_text;
  std::optional<umbra::Url> base;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> out;
    std::ifstream in(ZINTU_SOURCE_DIR "/tests/wpt/data/urltestdata.json");
    const auto data = nlohmann::json::parse(in, nullptr, false);
    if (!data.is_array()) return out;
    for (const auto& c : data) {
      if (!c.is_object()) continue;
      Case k;
      k.input = c.at("input").get<std::string>();
      if (c.contains("base") && c.at("base").is_string()) {
        k.base_text = c.at("base").get<std::string>();
        auto base = umbra::parse_url(*k.base_text);
        if (!base) continue;  // the case's base must parse; such cases are not parses of the input
        k.base = std::move(*base);
      }
      out.push_back(std::move(k));
    }
    return out;
  }();
  return all;
}

// Each input against its already parsed base.
void BM_ParseConformanceInputs(benchmark::State& state) {
  const auto& all = cases();
  if (all.empty()) {
    state.SkipWithError("cannot read urltestdata.json");
    return;
  }
  for (auto _ : state) {
    for (const auto& c : all) {
      auto url = umbra::parse_url(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ParseConformanceInputs);

// The same, parsing the base text each time too (one item = one input).
void BM_ParseConformanceInputsWithBaseText(benchmark::State& state) {
  const auto& all = cases();
  if (all.empty()) {
    state.SkipWithError("cannot read urltestdata.json");
    return;
  }
  for (auto _ : state) {
    for (const auto& c : all) {
      if (c.base_text) {
        auto url = umbra::parse_url(c.input, std::string_view(*c.base_text));
        benchmark::DoNotOptimize(url);
      } else {
        auto url = umbra::parse_url(c.input);
        benchmark::DoNotOptimize(url);
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ParseConformanceInputsWithBaseText);

// A navigation to the game site, then reading what the navigation policy reads.
void BM_ParseNavigationAddress(benchmark::State& state) {
  const std::string address = "https://zintu.gg/play/room-42?mode=ranked&region=eu#lobby";
  for (auto _ : state) {
    auto url = umbra::parse_url(address);
    benchmark::DoNotOptimize(url->hostname());
    benchmark::DoNotOptimize(url->href());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNavigationAddress);

}  // namespace

BENCHMARK_MAIN();
