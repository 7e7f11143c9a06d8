#pragma once
// The steps of reading an icon resource, open to the tests.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace umbra::win32 {

// The bitmap's rows as 32-bit pixels, top row first (B, G, R, A as GDI gives them):
// width x height x 4 bytes, or an error when GDI copies fewer lines than asked.
Result<std::vector<std::uint8_t>> read_bitmap_rows(HBITMAP bitmap, std::uint32_t width,
                                                   std::uint32_t height);

// The icon `resource` of `module` at width x height.
Result<IconImage> load_icon_image(HMODULE module, const wchar_t* resource, std::int32_t width,
                                  std::int32_t height);

// As umbra::load_resource_icon (umbra/resource_icon.hpp) describes it.
Result<IconImage> load_executable_icon(std::uint16_t resource_id, std::int32_t fallback_side);

}  // namespace umbra::win32
