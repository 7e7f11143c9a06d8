/*
 * Reads the directory of an icon-group file into entries that point at the PNG images inside it,
 * then picks the entry that best serves a requested size. read_icon_group checks the 6-byte header
 * and each 16-byte directory record, reading little-endian fields, and skips images that are not
 * PNG; pick_icon_image chooses among its result. Each entry's png is a view into the input span,
 * so those bytes must outlive the entries.
 */
#include "context/icon_group.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zintu {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

bool is_png(std::span<const std::uint8_t> image) {
  return image.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin());
}

}  // namespace

umbra::Result<std::vector<IconGroupEntry>> read_icon_group(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderSize) return umbra::fail("icon group: file too short");
  // A reserved word of 0 and a type of 1 mark an icon file in the ICO format.
  if (le16(file, 0) != 0 || le16(file, 2) != 1) return umbra::fail("icon group: not an icon file");
  const std::size_t count = le16(file, 4);
  if (count == 0) return umbra::fail("icon group: no images");
  // A group of 6 images needs at least 6 + 6 * 16 = 102 bytes before any image is looked at.
  if (file.size() < kHeaderSize + count * kEntrySize) {
    return umbra::fail("icon group: the directory runs past the end of the file");
  }
  std::vector<IconGroupEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeaderSize + i * kEntrySize;
    // Held in 64 bits so that offset + size cannot wrap around when both are large.
    const std::uint64_t size = le32(file, at + 8);
    const std::uint64_t offset = le32(file, at + 12);
    if (offset + size > file.size()) {
      return umbra::fail("icon group: an image lies outside the file");
    }
    const auto image =
        file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    if (!is_png(image)) continue;  // a bitmap image: the PNG decoder cannot read it
    entries.push_back({.width = file[at] == 0 ? 256u : file[at],
                       .height = file[at + 1] == 0 ? 256u : file[at + 1],
                       .png = image});
  }
  if (entries.empty()) return umbra::fail("icon group: no PNG image");
  return entries;
}

const IconGroupEntry* pick_icon_image(std::span<const IconGroupEntry> entries, std::uint32_t width,
                                      std::uint32_t height) {
  const IconGroupEntry* covering = nullptr;  // the smallest that is at least as large
  const IconGroupEntry* largest = nullptr;
  for (const IconGroupEntry& e : entries) {
    if (e.width == width && e.height == height) return &e;
    const auto area = [](const IconGroupEntry* p) { return std::uint64_t{p->width} * p->height; };
    // Asking for 40 x 40 among 16, 24, 32, 48, 64 and 256, covering ends at 48; for 300 x 300 none
    // covers, and the largest, 256, is returned.
    if (e.width >= width && e.height >= height && (!covering || area(&e) < area(covering))) {
      covering = &e;
    }
    if (!largest || area(&e) > area(largest)) largest = &e;
  }
  return covering ? covering : largest;
}

}  // namespace zintu
