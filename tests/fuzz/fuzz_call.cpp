// A page's request to the call endpoint, through the gate and the argument reader, and
// the arguments through the command's readers and the answer: no crash, and the gate
// admits only what it should.
// Input: a flags byte (1: the request carries the right call key, 2: it has no Origin,
// 4: it has no key header), then the method, address, Origin, key and content type, each
// ended by a line feed, then the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/call_endpoint.hpp"
#include "fuzz_input.hpp"
#include "umbra/command.hpp"

namespace {

using zintu_fuzz::property_failed;

constexpr std::string_view kKey = "0123456789abcdefghij";

void read_arguments(const umbra::CommandCall& call) {
  (void)call.arg("url"), (void)call.string_arg("url"), (void)call.webview_window();
  if (const auto* json = std::get_if<nlohmann::json>(&call.payload); json && json->is_object()) {
    for (const auto& [key, value] : json->items()) {
      (void)call.arg(key), (void)call.string_arg(key);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned flags = data[0];
  const auto parts = zintu_fuzz::fields(zintu_fuzz::as_text(data + 1, size - 1), '\n', 6);
  if (parts.size() < 6) return 0;

  umbra::CallRequestFacts request{.method = parts[0], .uri = parts[1], .origin = {}, .key = {}};
  if (!(flags & 2)) request.origin = parts[2];
  if (!(flags & 4)) request.key = (flags & 1) ? kKey : parts[3];
  auto command = umbra::admit_call_request(request, kKey);
  if (command) {
    if (command->empty()) property_failed("the gate admitted a call without a command", "");
    if (!request.origin || request.origin->empty() || *request.origin == "null" ||
        request.key != kKey || request.method != "POST") {
      property_failed("the gate admitted a request it must refuse", request.uri);
    }
  }

  const std::string_view body = parts[5];
  auto payload = umbra::read_call_payload(parts[4], std::vector<std::uint8_t>(body.begin(), body.end()));
  if (!payload) {
    (void)umbra::call_answer(std::unexpected(payload.error().message));
    return 0;
  }
  std::vector<umbra::CallReply> replies;
  umbra::CommandCall call(command.value_or("fuzz"), std::move(*payload), umbra::AppHandle(nullptr),
                          nullptr,
                          umbra::CallResponder([&](umbra::CallReply reply) { replies.push_back(std::move(reply)); },
                                               "fuzz"));
  read_arguments(call);
  // The arguments sent back as the reply: the answer is compact JSON.
  if (const auto* json = std::get_if<nlohmann::json>(&call.payload)) {
    const auto answer = umbra::call_answer(*json);
    if (answer.status != 200) property_failed("a JSON reply did not answer 200", answer.body);
    call.resolve(*json);
  }
  call.reject("again");  // a second answer is dropped
  if (replies.size() > 1) property_failed("a call was answered twice", "");
  return 0;
}
