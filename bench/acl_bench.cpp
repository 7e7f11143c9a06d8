// The cost of building the permission tables and grant at start-up, and of one access
// check when a page calls.
#include <benchmark/benchmark.h>

#include "context/permissions.hpp"
#include "umbra/access_check.hpp"

namespace {

void BM_BuildManifestsAndGrant(benchmark::State& state) {
  for (auto _ : state) {
    auto manifests = zintu::build_permission_manifests();
    auto allowed = zintu::build_allowed_commands(manifests);
    if (!allowed) {
      state.SkipWithError(allowed.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(manifests);
    benchmark::DoNotOptimize(allowed);
  }
}
BENCHMARK(BM_BuildManifestsAndGrant)->Unit(benchmark::kMicrosecond);

umbra::CapabilityGrant program_grant() {
  umbra::CapabilityGrant grant;
  if (auto allowed = zintu::build_allowed_commands(zintu::build_permission_manifests())) {
    grant.allowed = std::move(*allowed);
  }
  grant.app_manifest_present = true;
  return grant;
}

// A call from a game-site page in window "main": `command` with the page already
// parsed (the check alone), or with the Origin text parsed as part of the check.
void access_check(benchmark::State& state, std::string_view command, std::string_view page,
                  bool parse_each_time) {
  const umbra::AccessControl access(program_grant(), umbra::LocalOrigin{"umbra", "localhost", {}});
  auto url = umbra::parse_url(page);
  if (!url) {
    state.SkipWithError("page URL does not parse");
    return;
  }
  const umbra::CallSource source{.page_url = &*url, .webview_label = "main", .window_label = "main"};
  for (auto _ : state) {
    auto result = parse_each_time ? access.check(command, page, "main", "main")
                                  : access.check(command, source);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK_CAPTURE(access_check, remote_granted, "plugin:window|is_fullscreen",
                  "https://www.zintu.gg/play", false);
BENCHMARK_CAPTURE(access_check, remote_refused_page, "display_hz",
                  "https://challenges.edgeshield.net", false);
BENCHMARK_CAPTURE(access_check, remote_unknown_key, "plugin:window|set_fullscreen",
                  "https://zintu.gg/play", false);
BENCHMARK_CAPTURE(access_check, remote_granted_from_origin_text, "display_hz", "https://zintu.gg",
                  true);
BENCHMARK_CAPTURE(access_check, local_granted, "display_hz", "umbra://localhost", false);

}  // namespace

BENCHMARK_MAIN();
