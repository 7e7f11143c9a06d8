/*
 * Checks that a PNG file is complete before decoding by walking it chunk by chunk, verifying each
 * chunk's length and CRC-32, requiring IHDR first and stopping at IEND. IDAT data is gathered
 * along the way. png_raw_size turns the header into the byte count of its filtered rows, and its
 * zero result doubles as the check that colour type and depth go together. The joined data is then
 * inflated only until that count is reached, so a short stream fails and extra trailing data is
 * never expanded.
 */
#include "linux/png_structure.hpp"

#include <gio/gio.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "linux/gobject_ptr.hpp"

namespace umbra::gtk {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest chunk length PNG allows; a larger declared length is reported as a truncated file.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

// Built once, on first use, as the lookup table of the reflected CRC-32 that PNG chunk checksums
// use.
const std::array<std::uint32_t, 256>& crc_table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) c = crc_table()[(c ^ byte) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Only four bytes are compared, so the literal's closing NUL is never read.
bool is_type(std::span<const std::uint8_t> type, const char (&name)[5]) {
  return type[0] == name[0] && type[1] == name[1] && type[2] == name[2] && type[3] == name[3];
}

// Inflates a zlib stream, stopping once `wanted` bytes have come out; gives how many did.
Result<std::uint64_t> inflated_size(std::span<const std::uint8_t> stream, std::uint64_t wanted) {
  auto inflater =
      GObjectPtr<GZlibDecompressor>::adopt(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB));
  std::array<std::uint8_t, 16384> out{};
  std::uint64_t produced = 0;
  std::size_t at = 0;
  // Output beyond `wanted` may still arrive within one 16 KiB buffer, so the count can overshoot.
  // A stream that finishes early leaves it short, which the caller reports.
  while (produced < wanted) {
    gsize read = 0;
    gsize written = 0;
    GErrorPtr error;
    const GConverterResult r = g_converter_convert(
        G_CONVERTER(inflater.get()), stream.data() + at, stream.size() - at, out.data(), out.size(),
        G_CONVERTER_INPUT_AT_END, &read, &written, error.out());
    if (r == G_CONVERTER_ERROR) return fail(std::string("PNG: image data: ") + error.message());
    at += read;
    produced += written;
    if (r == G_CONVERTER_FINISHED) break;
  }
  return produced;
}

}  // namespace

std::uint64_t png_raw_size(const PngHeader& h) {
  std::uint64_t channels = 0;
  bool depth_ok = false;
  switch (h.colour) {
    case 0:
      channels = 1;
      depth_ok = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
      break;
    case 3:
      channels = 1;
      depth_ok = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
      break;
    case 2:
      channels = 3;
      depth_ok = h.depth == 8 || h.depth == 16;
      break;
    case 4:
      channels = 2;
      depth_ok = h.depth == 8 || h.depth == 16;
      break;
    case 6:
      channels = 4;
      depth_ok = h.depth == 8 || h.depth == 16;
      break;
    default:
      break;
  }
  if (!depth_ok) return 0;
  const std::uint64_t bits = channels * h.depth;
  const auto rows = [bits](std::uint64_t w, std::uint64_t n) {
    // Each row carries one filter byte plus its bits rounded up to whole bytes. For example, 8-bit
    // RGB (24 bits) 10 wide and 2 high gives 2 × (1 + 247/8) = 2 × 31 = 62.
    return w == 0 || n == 0 ? 0 : n * (1 + (w * bits + 7) / 8);
  };
  if (!h.interlaced) return rows(h.width, h.height);
  struct Pass {
    std::uint64_t x0, y0, dx, dy;
  };
  // The seven Adam7 passes as start column, start row, column step and row step.
  constexpr std::array<Pass, 7> kPasses{{{0, 0, 8, 8},
                                         {4, 0, 8, 8},
                                         {0, 4, 4, 8},
                                         {2, 0, 4, 4},
                                         {0, 2, 2, 4},
                                         {1, 0, 2, 2},
                                         {0, 1, 1, 2}}};
  std::uint64_t total = 0;
  for (const Pass& p : kPasses) {
    // A pass starting beyond the image's width or height gets 0 here, and rows() then counts no
    // filter bytes for it. For example, a 3 × 1 image has only pass 1's single row and pass 6's
    // single row.
    const std::uint64_t w = h.width > p.x0 ? (h.width - p.x0 + p.dx - 1) / p.dx : 0;
    const std::uint64_t n = h.height > p.y0 ? (h.height - p.y0 + p.dy - 1) / p.dy : 0;
    total += rows(w, n);
  }
  return total;
}

Result<PngHeader> check_png_structure(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  if (bytes.size() < kSignature.size()) return fail("PNG: file too short");
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (bytes[i] != kSignature[i]) return fail("PNG: not a PNG file");
  }
  PngHeader header;
  std::vector<std::uint8_t> image_data;
  bool seen_header = false;
  std::size_t at = kSignature.size();
  while (true) {
    // Every chunk takes at least 12 bytes (length, type and CRC); this also keeps the subtraction
    // on the next check from wrapping.
    if (bytes.size() - at < 12) return fail("PNG: the file ends inside a chunk");
    const std::uint32_t length = be32(bytes, at);
    if (length > kMaxChunkLength || bytes.size() - at - 12 < length) {
      return fail("PNG: the file ends inside a chunk");
    }
    // The checksum covers type and data but not the length field.
    const auto typed = bytes.subspan(at + 4, 4 + std::size_t{length});  // type and data
    const auto data = typed.subspan(4);
    if (crc32(typed) != be32(bytes, at + 8 + length))
      return fail("PNG: a chunk's checksum is wrong");
    at += 12 + std::size_t{length};
    // A later IHDR, or any chunk other than IDAT and IEND, is checked for its checksum and
    // otherwise skipped.
    if (!seen_header) {
      if (!is_type(typed, "IHDR") || length != 13)
        return fail("PNG: the header chunk does not come first");
      header = {.width = be32(data, 0),
                .height = be32(data, 4),
                .depth = data[8],
                .colour = data[9],
                .interlaced = data[12] == 1};
      if (header.width == 0 || header.height == 0) return fail("PNG: empty image");
      if (header.width > max_side || header.height > max_side) {
        return fail("PNG: image of " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels is larger than " +
                    std::to_string(max_side) + " on a side");
      }
      // Width and height are nonzero here, so a zero size can only come from an unsupported colour
      // type or depth.
      if (png_raw_size(header) == 0) return fail("PNG: colour type and depth do not go together");
      seen_header = true;
    } else if (is_type(typed, "IDAT")) {
      // Concatenated because a zlib stream may be split across IDAT chunks at any byte.
      image_data.insert(image_data.end(), data.begin(), data.end());
    } else if (is_type(typed, "IEND")) {
      break;
    }
  }
  // The header is always filled by now, since the loop fails unless IHDR comes first.
  const std::uint64_t wanted = png_raw_size(header);
  auto got = inflated_size(image_data, wanted);
  if (!got) return std::unexpected(got.error());
  // More output than wanted is accepted; only a shortfall fails.
  if (*got < wanted) return fail("PNG: the image data ends before the last row");
  return header;
}

}  // namespace umbra::gtk
