// The message channel's gate.
#include "core/call_message.hpp"

#include "core/call_endpoint.hpp"
#include "core/call_key.hpp"

namespace umbra {
namespace {

// The text up to the next line break, which `rest` moves past; nothing when there is none.
std::optional<std::string_view> take_line(std::string_view& rest) {
  // This looks only for "\n", so a "\r" before it stays part of the line. A field with no line
  // break after it is not taken.
  const auto end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

}  // namespace

Result<CallMessage> admit_call_message(std::string_view message, std::string_view expected_key) {
  std::string_view rest = message;
  const auto key = take_line(rest);
  if (!key || !call_key_matches(expected_key, *key)) return fail("a call without the call key");
  const auto origin = take_line(rest);
  if (!origin || origin->empty()) return fail("a call without an origin");
  const auto encoded = take_line(rest);
  if (!encoded) return fail(std::string(kNoCommandNameText));
  auto command = decode_call_name(*encoded);
  if (!command || command->empty()) return fail(std::string(kNoCommandNameText));
  // The kind letter is the first character after the third line break. Everything after it, line
  // breaks included, is the arguments, which may be empty.
  if (rest.empty() || (rest.front() != 'j' && rest.front() != 'b')) {
    return fail("a call without arguments of a known kind");
  }
  const bool bytes = rest.front() == 'b';
  return CallMessage{std::move(*command), *origin,
                     bytes ? std::string_view("application/octet-stream")
                           : std::string_view("application/json"),
                     rest.substr(1), bytes};
}

Result<std::vector<std::uint8_t>> call_message_body(std::string_view text, bool bytes) {
  // This is checked before decoding. A byte takes one or two characters, so byte text up to twice
  // the limit can still decode within it, and the decoded count is checked again after the loop.
  if (text.size() > kMaxCallBody * (bytes ? 2 : 1)) {
    return fail("the arguments are larger than the shell accepts");
  }
  if (!bytes) return std::vector<std::uint8_t>(text.begin(), text.end());
  // Each byte came as one character: U+0000..U+007F in one byte of UTF-8, U+0080..U+00FF
  // in two (0xC2 or 0xC3, then a continuation byte).
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    // Any other lead byte stands for a character above U+00FF or is not a lead at all. A lead as
    // the last character has no continuation byte.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= text.size()) {
      return fail("the bytes of the arguments are not one character each");
    }
    const auto next = static_cast<std::uint8_t>(text[++i]);
    if ((next & 0xC0) != 0x80) return fail("the bytes of the arguments are not one character each");
    // The lead's low two bits give the byte's top two bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9,
    // and C2 80 gives 0x80.
    out.push_back(static_cast<std::uint8_t>(((lead & 0x03) << 6) | (next & 0x3F)));
  }
  if (out.size() > kMaxCallBody) return fail("the arguments are larger than the shell accepts");
  return out;
}

}  // namespace umbra
