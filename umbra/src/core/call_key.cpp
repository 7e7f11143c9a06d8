// The per-run call key.
#include "core/call_key.hpp"

namespace umbra {
namespace {

constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string encode_call_key(const std::array<std::uint8_t, kCallKeyBytes>& bytes) {
  std::string text(kCallKeyLength, '0');
  for (std::size_t group = 0; group < kCallKeyBytes / 4; ++group) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[group * 4 + i];
    // The digits are written from the group's last character backwards, so the first character is
    // the most significant. Since 85^5 = 4437053125 exceeds 2^32, five characters hold any group,
    // and four zero bytes give "00000".
    for (std::size_t i = 5; i-- > 0;) {
      text[group * 5 + i] = kZ85[value % 85];
      value /= 85;
    }
  }
  return text;
}

Result<std::string> draw_call_key(Platform& platform) {
  std::array<std::uint8_t, kCallKeyBytes> bytes{};
  if (auto drawn = platform.fill_random(bytes); !drawn) {
    return fail("cannot draw the call key: " + drawn.error().message);
  }
  return encode_call_key(bytes);
}

bool call_key_matches(std::string_view expected, std::string_view given) {
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char difference = 0;
  // Every position is compared and the differences are OR-ed together with no early exit, so the
  // result is zero only when each character matched.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace umbra
