// The shell's own work for the calls a page makes, from the endpoint's gate to the
// answer text: 128 `client_info` calls from the game site sent one request each, and the
// same 128 sent as one batch. The engine's part (the requests between the processes) is
// not in it: bench/startup.py measures the whole road against the bare engine.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/call_batch_request.hpp"
#include "core/call_endpoint.hpp"
#include "core/command_dispatch.hpp"
#include "context/permissions.hpp"
#include "src/lib/host_commands.hpp"

namespace {

// Both benchmarks do this many calls per iteration, so their items-processed rates can be compared
// directly.
constexpr int kCalls = 128;
constexpr std::string_view kKey = "0123456789abcdefghij0123456789ab";
constexpr std::string_view kOrigin = "https://zintu.gg";

// If building the allowed commands fails, the grant keeps its default allowed set. The key is
// stored as kKey, so the facts below pass the gate.
std::shared_ptr<umbra::AppState> game_state() {
  auto state = std::make_shared<umbra::AppState>();
  umbra::CapabilityGrant grant;
  if (auto allowed = zintu::build_allowed_commands(zintu::build_permission_manifests())) {
    grant.allowed = std::move(*allowed);
  }
  grant.app_manifest_present = true;
  state->access = std::make_unique<umbra::AccessControl>(
      std::move(grant), umbra::LocalOrigin{"umbra", "localhost", {}});
  state->dispatcher = zintu::handle_command;
  state->call_key = std::string(kKey);
  return state;
}

void BM_CallsOneRequestEach(benchmark::State& bench) {
  const auto state = game_state();
  // Method, address, Origin and key, as the endpoint would read them from one request for
  // client_info.
  const umbra::CallRequestFacts facts{"POST", "umbra-ipc://localhost/__call/client_info",
                                      kOrigin, kKey};
  std::size_t answered = 0;
  for (auto _ : bench) {
    for (int i = 0; i < kCalls; ++i) {
      // Each call passes through the gate on its own, which yields the command name taken from the
      // address.
      auto command = umbra::admit_call_request(facts, state->call_key);
      if (!command) {
        bench.SkipWithError("refused at the gate");
        return;
      }
      umbra::CallInput input{std::move(*command), std::string(kOrigin), "application/json",
                             [] { return umbra::Result<std::vector<std::uint8_t>>{{'{', '}'}}; }};
      umbra::CallResponder responder(
          [&answered](umbra::CallReply reply) {
            // The answer sizes are summed so that the answering work has a result the benchmark
            // can keep.
            const umbra::CallAnswer answer = umbra::call_answer(reply);
            answered += answer.body.size();
          },
          "client_info");
      umbra::run_call(state, nullptr, std::move(input), std::move(responder));
    }
  }
  benchmark::DoNotOptimize(answered);
  bench.SetItemsProcessed(bench.iterations() * kCalls);
}
BENCHMARK(BM_CallsOneRequestEach);

void BM_CallsInOneBatch(benchmark::State& bench) {
  const auto state = game_state();
  const umbra::CallRequestFacts facts{"POST", umbra::kCallBatchEndpoint, kOrigin, kKey};
  std::string body;
  // Each entry reads "<index>:j<length>:<payload>". The payload holds "client_info" with its
  // 11-byte length and "{}", 16 bytes in all, so entry 1 is "1:j16:11:client_info{}".
  for (int i = 1; i <= kCalls; ++i) {
    const std::string payload = "11:client_info{}";
    body += std::to_string(i) + ":j" + std::to_string(payload.size()) + ":" + payload;
  }
  std::size_t answered = 0;
  for (auto _ : bench) {
    // The batch passes the gate once for all its calls, not once per call.
    if (!umbra::admit_call_sender(facts, state->call_key)) {
      bench.SkipWithError("refused at the gate");
      return;
    }
    // Reading the batch is inside the timed loop, so its parsing counts toward the measured cost.
    auto calls = umbra::read_call_batch(body);
    if (!calls) {
      bench.SkipWithError(calls.error().message.c_str());
      return;
    }
    // One responder is made per call; the callback receives the combined answers as one text.
    auto responders = umbra::call_batch_responders(
        *calls, [&answered](std::string answers) { answered += answers.size(); });
    umbra::run_call_batch(state, nullptr, std::string(kOrigin), std::move(*calls),
                          std::move(responders));
  }
  benchmark::DoNotOptimize(answered);
  bench.SetItemsProcessed(bench.iterations() * kCalls);
}
BENCHMARK(BM_CallsInOneBatch);

}  // namespace

BENCHMARK_MAIN();
