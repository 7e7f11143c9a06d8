// The default window icon where the executable carries no icon resource: the icon group file
// is compiled in, and the image for the standard icon size is decoded by the shell.
#include <algorithm>
#include <cstddef>

#include "context/constants.hpp"
#include "context/default_icon.hpp"
#include "context/icon_group.hpp"
#include "umbra/png.hpp"

namespace zintu {
namespace {

// The window managers of this platform state no icon size of their own; 32 x 32 is the
// size their title bars and switchers are made for.
constexpr std::int32_t kSystemIconSize = 32;

std::uint32_t asked_side(std::int32_t side) {
  return static_cast<std::uint32_t>(side < 1 ? kFallbackIconSize : side);
}

// Resamples to width x height: each target pixel averages the source pixels under it, colours
// weighted by their alpha so that transparent pixels lend no colour; when enlarging, each
// target pixel takes the one source pixel under it.
umbra::IconImage resample(const umbra::IconImage& from, std::uint32_t width, std::uint32_t height) {
  umbra::IconImage to;
  to.width = width;
  to.height = height;
  to.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint64_t y0 = std::uint64_t{y} * from.height / height;
    const std::uint64_t y1 = std::max(y0 + 1, std::uint64_t{y + 1} * from.height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t x0 = std::uint64_t{x} * from.width / width;
      const std::uint64_t x1 = std::max(x0 + 1, std::uint64_t{x + 1} * from.width / width);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &from.pixels[(sy * from.width + sx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{p[c]} * p[3];
          sum[3] += p[3];
        }
      }
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* out = &to.pixels[(std::size_t{y} * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        out[c] = sum[3] == 0 ? 0 : static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
      }
      out[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
    }
  }
  return to;
}

}  // namespace

std::optional<umbra::IconImage> icon_from_group(std::span<const std::uint8_t> group,
                                                std::int32_t width, std::int32_t height) {
  const std::uint32_t w = asked_side(width);
  const std::uint32_t h = asked_side(height);
  if (w > umbra::kMaxPngSide || h > umbra::kMaxPngSide) return std::nullopt;  // no such icon size
  const auto entries = read_icon_group(group);
  if (!entries) return std::nullopt;
  const IconGroupEntry* entry = pick_icon_image(*entries, w, h);
  if (!entry) return std::nullopt;
  auto image = umbra::decode_png(entry->png);
  if (!image) return std::nullopt;
  // The alpha bytes are kept exactly as decoded, even when every one of them is 0: a PNG
  // carries its transparency in its own pixels and has no separate mask to take it from.
  if (image->width == w && image->height == h) return std::move(*image);
  return resample(*image, w, h);
}

std::optional<umbra::IconImage> load_default_window_icon() {
  return icon_from_group(compiled_icon_group(), kSystemIconSize, kSystemIconSize);
}

}  // namespace zintu
