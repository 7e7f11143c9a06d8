#pragma once
// PNG decoding for the program's own images (the default window icon).
#include <cstdint>
#include <span>

#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace umbra {

// The largest width or height that decode_png accepts: a bigger header is refused before any
// pixel memory is set aside.
inline constexpr std::uint32_t kMaxPngSide = 4096;

// Decodes a PNG file held in memory into straight (not premultiplied) RGBA pixels, rows from
// the top. Every colour type and bit depth comes out as 8-bit R, G, B, A; a file without alpha
// gets A = 255. A damaged, truncated or oversized file is an error value.
Result<IconImage> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace umbra
