#pragma once
// PNG decoding through the Windows Imaging Component.
#include <cstdint>
#include <span>

#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace umbra::win32 {

// As umbra::decode_png (umbra/png.hpp) describes it.
Result<IconImage> decode_png_wic(std::span<const std::uint8_t> bytes);

}  // namespace umbra::win32
