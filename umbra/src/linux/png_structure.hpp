#pragma once
// The checks that a PNG file is whole before it is decoded. GdkPixbuf's loader hands back a
// partly drawn image for a file that ends early, so completeness is established here: every
// chunk present and matching its checksum up to the end chunk, and image data that inflates
// to at least every row the header promises.
#include <cstdint>
#include <span>

#include "umbra/error.hpp"

namespace umbra::gtk {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t colour = 0;
  bool interlaced = false;
};

// The bytes that the header's rows take once inflated (filter bytes included); 0 for a
// colour type or depth that PNG does not allow.
std::uint64_t png_raw_size(const PngHeader& header);

// Reads the file's header and checks the whole file as described above; `max_side` bounds
// the width and height.
Result<PngHeader> check_png_structure(std::span<const std::uint8_t> bytes, std::uint32_t max_side);

}  // namespace umbra::gtk
