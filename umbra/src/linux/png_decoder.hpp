#pragma once
// PNG decoding through GdkPixbuf's PNG loader, behind a check of the file's structure.
#include <cstdint>
#include <span>

#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace umbra::gtk {

// As umbra::decode_png (umbra/png.hpp) describes it.
Result<IconImage> decode_png_pixbuf(std::span<const std::uint8_t> bytes);

}  // namespace umbra::gtk
