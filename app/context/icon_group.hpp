#pragma once
// The program's icon group: the six PNG images of app/icons/icon.ico (16, 24, 32, 48, 64 and
// 256 pixels). Where the executable carries no icon resource of the system's own, the file is
// compiled in and its directory is read here.
#include <cstdint>
#include <span>
#include <vector>

#include "umbra/error.hpp"

namespace zintu {

// One image of the group: its side in pixels as the directory states it (a stored 0 is 256)
// and its PNG bytes, a view into the group file.
struct IconGroupEntry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> png;
};

// Reads the directory of an icon-group file. Only PNG images are kept; a directory that
// points outside the file, or a file with no PNG image, is an error.
umbra::Result<std::vector<IconGroupEntry>> read_icon_group(std::span<const std::uint8_t> file);

// The image that serves an icon of width x height: one of exactly that size, else the
// smallest one that covers it, else the largest. Null for an empty list.
const IconGroupEntry* pick_icon_image(std::span<const IconGroupEntry> entries, std::uint32_t width,
                                      std::uint32_t height);

// The compiled-in copy of app/icons/icon.ico (generated at build time).
std::span<const std::uint8_t> compiled_icon_group();

}  // namespace zintu
