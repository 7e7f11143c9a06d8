#pragma once
// The per-run call key: every call from a page carries it, in the shell's own request
// header or in the page bridge's message, so that a request that did not come from the
// shell's page bridge (a form, an image, a no-cors fetch) is refused before anything else.
// Only the bridge, in the shell's own script world, holds it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform.hpp"
#include "umbra/error.hpp"

namespace umbra {

inline constexpr std::size_t kCallKeyBytes = 16;
inline constexpr std::size_t kCallKeyLength = 20;

// 16 bytes as 20 printable characters (Z85: each 4 bytes, most significant first, as 5
// characters of an 85-letter alphabet that holds no quote, backslash or space).
std::string encode_call_key(const std::array<std::uint8_t, kCallKeyBytes>& bytes);

// A new key from the platform's random source; an error, and no key made up, when the
// source fails.
Result<std::string> draw_call_key(Platform& platform);

// Whether `given` is the key; the time taken does not depend on where they differ. An
// empty expected key matches nothing.
bool call_key_matches(std::string_view expected, std::string_view given);

}  // namespace umbra
