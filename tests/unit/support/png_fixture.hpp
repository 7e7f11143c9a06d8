#pragma once
// PNG and icon-group files made at test time, so that each test states the exact pixels it
// feeds in. Image data goes into stored (uncompressed) deflate blocks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace png_fixture {

using Bytes = std::vector<std::uint8_t>;

enum Colour : std::uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

inline std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

inline void chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(body));
}

// A zlib stream of stored blocks.
inline Bytes zlib_stored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    put_le16(out, static_cast<std::uint32_t>(n));
    put_le16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(out, b << 16 | a);
  return out;
}

// One image: its header fields, the stored bytes of pixel (x, y) at the file's own depth
// (8 or 16 bits per sample), and the palette chunks for kPalette or a transparency chunk.
struct Png {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t depth = 8;
  Colour colour = kRgba;
  bool interlaced = false;
  std::function<Bytes(std::uint32_t x, std::uint32_t y)> pixel;
  Bytes plte = {};
  Bytes trns = {};
};

inline Bytes header_chunk_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                               std::uint8_t colour, bool interlaced) {
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colour, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  return ihdr;
}

inline Bytes encode(const Png& png) {
  // Rows with filter type 0; an interlaced file stores the seven reduced images in turn.
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  static constexpr std::array<Pass, 7> kAdam7{{{0, 0, 8, 8},
                                               {4, 0, 8, 8},
                                               {0, 4, 4, 8},
                                               {2, 0, 4, 4},
                                               {0, 2, 2, 4},
                                               {1, 0, 2, 2},
                                               {0, 1, 1, 2}}};
  const std::vector<Pass> passes = png.interlaced ? std::vector<Pass>(kAdam7.begin(), kAdam7.end())
                                                  : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes raw;
  for (const Pass& p : passes) {
    if (p.x0 >= png.width || p.y0 >= png.height) continue;  // an empty reduced image has no rows
    for (std::uint32_t y = p.y0; y < png.height; y += p.dy) {
      raw.push_back(0);
      for (std::uint32_t x = p.x0; x < png.width; x += p.dx) {
        const Bytes px = png.pixel(x, y);
        raw.insert(raw.end(), px.begin(), px.end());
      }
    }
  }
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(out, "IHDR",
        header_chunk_data(png.width, png.height, png.depth, png.colour, png.interlaced));
  if (!png.plte.empty()) chunk(out, "PLTE", png.plte);
  if (!png.trns.empty()) chunk(out, "tRNS", png.trns);
  chunk(out, "IDAT", zlib_stored(raw));
  chunk(out, "IEND", {});
  return out;
}

// A one-colour 8-bit RGBA image.
inline Bytes solid_rgba(std::uint32_t width, std::uint32_t height,
                        std::array<std::uint8_t, 4> rgba) {
  return encode({.width = width, .height = height, .pixel = [rgba](std::uint32_t, std::uint32_t) {
                   return Bytes(rgba.begin(), rgba.end());
                 }});
}

// An icon-group file (.ico) holding the given PNG images; a side of 256 is stored as 0.
struct IcoImage {
  std::uint32_t side;
  Bytes png;
};

inline Bytes ico(const std::vector<IcoImage>& images) {
  Bytes out;
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IcoImage& image : images) {
    const std::uint8_t side = image.side >= 256 ? 0 : static_cast<std::uint8_t>(image.side);
    out.insert(out.end(), {side, side, 0, 0});
    put_le16(out, 1);
    put_le16(out, 32);
    put_le32(out, static_cast<std::uint32_t>(image.png.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  for (const IcoImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

}  // namespace png_fixture
