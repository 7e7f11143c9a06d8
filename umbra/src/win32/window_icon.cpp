/*
 * Turns an RGBA image into a native icon. It checks the size, then copies the pixels into a
 * top-down 32-bit DIB section with red and blue swapped. It builds a 1-bit AND mask that has bits
 * set where alpha is zero, and passes both bitmaps to CreateIconIndirect. A failed check or GDI
 * call returns an empty UniqueIcon.
 */
#include "win32/window_icon.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace umbra::win32 {

UniqueIcon icon_from_image(const IconImage& image) {
  constexpr std::uint32_t kLargestSide = 1024;
  // The buffer must hold exactly four bytes per pixel, so a 16x16 image needs 1024 bytes; the side
  // limit keeps the LONG casts and the product in range.
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return UniqueIcon();
  }
  const auto width = static_cast<LONG>(image.width);
  const auto height = static_cast<LONG>(image.height);

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = width;
  header.bV5Height = -height;  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const UniqueDc screen_dc(::CreateCompatibleDC(nullptr));
  UniqueBitmap colour(::CreateDIBSection(screen_dc.get(), reinterpret_cast<const BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return UniqueIcon();
  auto* out = static_cast<std::uint8_t*>(bits);
  // Each row holds one bit per pixel, rows padded to 16 bits; 1 is transparent.
  const std::size_t mask_stride = ((image.width + 15) / 16) * 2;
  // A 20-pixel-wide image gives (20+15)/16*2 = 4 bytes per row.
  std::vector<std::uint8_t> mask(mask_stride * image.height, 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t at = (std::size_t{y} * image.width + x) * 4;
      out[at + 0] = image.pixels[at + 2];  // B
      out[at + 1] = image.pixels[at + 1];  // G
      out[at + 2] = image.pixels[at + 0];  // R
      out[at + 3] = image.pixels[at + 3];  // A
      // Pixel x sits in byte x/8, most significant bit first; x = 9 sets 0x40 in byte 1.
      if (image.pixels[at + 3] == 0) mask[y * mask_stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  ::GdiFlush();
  // CreateBitmap reads monochrome rows padded to 16 bits, which matches mask_stride.
  UniqueBitmap and_mask(::CreateBitmap(width, height, 1, 1, mask.data()));
  if (!and_mask) return UniqueIcon();

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = and_mask.get();
  info.hbmColor = colour.get();
  // The icon keeps copies of both bitmaps; ours are released here.
  return UniqueIcon(::CreateIconIndirect(&info));
}

}  // namespace umbra::win32
