#pragma once
// The message channel's gate: the second road of a page call, taken by the page bridge
// (the backend's) once a POST to the call endpoint has failed in its document.
// Only the bridge's script world can post to the channel, and the bridge writes the
// caller's origin from its own `self.origin`, so the origin it carries is the calling
// document's, as the engine's Origin header is on the POST road. From the gate on, a
// message takes the road of a POST: the same access check on the same caller identity,
// the same dispatch and the same answers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/error.hpp"

namespace umbra {

// A message, one field per line: the call key, the calling document's origin, the
// percent-encoded command name, then one letter for the kind of the arguments ("j": JSON
// text; "b": raw bytes, one character U+0000..U+00FF per byte, as UTF-8) directly
// followed by the arguments, which may hold line breaks.
struct CallMessage {
  std::string command;         // decoded, as called
  std::string_view origin;     // "null" for an opaque origin: the access check refuses it
  std::string_view content_type;  // as the POST road would carry it
  std::string_view arguments;  // still in the message's encoding
  bool bytes = false;
};

// The gate: a message without the right key, without an origin, with a command name that
// is empty or not strictly percent-encoded, or of another kind is refused (an error saying
// why). The views point into `message`.
Result<CallMessage> admit_call_message(std::string_view message, std::string_view expected_key);

// The arguments as the request body the POST road would have carried: JSON text as it
// is, bytes decoded from their one-character-per-byte form.
Result<std::vector<std::uint8_t>> call_message_body(std::string_view arguments, bool bytes);

}  // namespace umbra
