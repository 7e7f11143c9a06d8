#pragma once
// Calls that reach the call endpoint together. When a document has several calls out at
// once, its page bridge sends them in one POST to kCallBatchEndpoint (with the same key
// header as a single call) and gets their answers back in one response. The body and the
// response use the records of the page's call and answer batches (core/call_batch.hpp):
//
//     call:    <id>:<kind><length>:<name length>:<name><arguments>
//     answer:  <id>:<1|0><length>:<reply JSON or rejection text>
//
// with every length counted in UTF-16 units of the text, as the page wrote it; the engine
// sends the text as UTF-8. A call's kind is "j" (JSON text) or "b" (raw bytes, one
// character per byte). Each call of a batch goes through the same access check and owner
// as a single call, and is answered exactly once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "umbra/command.hpp"
#include "umbra/error.hpp"

namespace umbra {

// Where the page bridge sends a batch of calls.
inline constexpr std::string_view kCallBatchEndpoint = "umbra-ipc://localhost/__calls";

struct BatchedCall {
  std::string id;                  // the page's number for the call, as it wrote it
  char kind = 'j';                 // 'j': JSON text; 'b': raw bytes
  std::string command;             // as called, UTF-8
  std::vector<std::uint8_t> args;  // the JSON text (UTF-8), or the bytes
};

// Reads a batch body. Anything that is not a well-formed batch of at least one call (a
// number with a leading zero or more than 15 digits, an unknown kind, a length that runs
// past the record or splits a character, text that is not UTF-8, a byte argument above
// U+00FF) is an error, and nothing of it is used.
Result<std::vector<BatchedCall>> read_call_batch(std::string_view body);

// Appends the answer record of call `id` to `out`. A reply goes as its compact JSON text;
// a rejection text that is not UTF-8 goes with replacement characters.
void append_call_answer(std::string& out, std::string_view id, const CallReply& reply);

// The reply channels of a batch's calls, one per call in order: once each has answered,
// `finish` gets the whole answer text. A channel dropped unanswered answers with its own
// error, so the batch is always finished; a batch of no calls is finished at once, with
// no answers.
std::vector<CallResponder> call_batch_responders(const std::vector<BatchedCall>& calls,
                                                 std::function<void(std::string)> finish);

// Runs the calls of one admitted batch in their order, each as run_call runs a single
// call (the Origin as the calling page's URL, `window` as the calling window), each
// answered through its channel: at once when its owner answered while it ran, later when
// the owner kept the call. A call without a name is answered "a call without a command
// name".
void run_call_batch(const std::shared_ptr<AppState>& state, Window* window,
                    const std::string& origin, std::vector<BatchedCall> calls,
                    std::vector<CallResponder> responders);

}  // namespace umbra
