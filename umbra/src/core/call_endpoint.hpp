#pragma once
// The shell's call endpoint: pages call host commands with a POST request to
// umbra-ipc://localhost/__call/<percent-encoded command>, carrying the per-run call key
// in the shell's own header and the arguments as the body (several calls at once go to
// the batch address instead: core/call_batch_request.hpp). These are the platform-free
// steps: the gate every request passes before anything else, reading the arguments, and
// the answer sent back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/command.hpp"
#include "umbra/error.hpp"

namespace umbra {

// The scheme of the call endpoint. Kept apart from the page scheme, which is registered
// as local so that remote pages can neither frame nor fetch the local pages; a local
// scheme could not be reached from the game site's pages at all.
inline constexpr std::string_view kCallScheme = "umbra-ipc";
inline constexpr std::string_view kCallHost = "localhost";
inline constexpr std::string_view kCallPathPrefix = "/__call/";
// What the page-side call puts in front of the percent-encoded command name.
inline constexpr std::string_view kCallEndpoint = "umbra-ipc://localhost/__call/";
// The shell's own request header: only the page-side call sets it, and setting it makes
// the engine send the request in CORS mode, with its own Origin header.
inline constexpr std::string_view kCallKeyHeader = "Umbra-Call-Key";
// The answer to a call that names no command, on every road a call takes.
inline constexpr std::string_view kNoCommandNameText = "a call without a command name";
// Arguments larger than this are refused unread.
inline constexpr std::size_t kMaxCallBody = 16 * 1024 * 1024;

// What the backend read from one request to the endpoint.
struct CallRequestFacts {
  std::string_view method;
  std::string_view uri;
  std::optional<std::string_view> origin;  // the Origin header, as the engine set it
  std::optional<std::string_view> key;     // the shell's header
};

// A percent-encoded command name, strictly decoded: a "%" must be followed by two hex
// digits.
std::optional<std::string> decode_call_name(std::string_view encoded);

// The gate's checks of who sent a request: a request without an Origin, with
// "Origin: null", without the shell's header or with a wrong key, or that is not a POST,
// is refused (an error saying why, never shown to a page). A batch of calls
// (core/call_batch_request.hpp) passes this gate, then must be sent to the batch address
// exactly.
Result<void> admit_call_sender(const CallRequestFacts& request, std::string_view expected_key);

// The gate of a single call: a request without an Origin, with "Origin: null", without the shell's header
// or with a wrong key, that is not a POST, or whose address is not a call of the
// endpoint, is refused (an error saying why, never shown to a page). Otherwise the
// command name as called, percent-decoded.
Result<std::string> admit_call_request(const CallRequestFacts& request,
                                       std::string_view expected_key);

// The arguments of an admitted call: raw bytes when the page sent bytes
// ("application/octet-stream"), otherwise one JSON value (an empty body is an empty
// object). Text that is not JSON, or whose arrays and objects nest more than
// kMaxJsonNesting deep, is an error.
Result<CallPayload> read_call_payload(std::string_view content_type,
                                      std::vector<std::uint8_t> body);

// The response to a page: 200 with the reply as compact JSON, or 400 with the rejection
// text, which the page-side call turns into a rejection.
struct CallAnswer {
  unsigned status = 200;
  std::string content_type;
  std::string body;
};
CallAnswer call_answer(const CallReply& reply);

}  // namespace umbra
