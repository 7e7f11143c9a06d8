// PNG decoding through GdkPixbuf's PNG loader.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "linux/gobject_ptr.hpp"
#include "linux/png_structure.hpp"
#include "linux/png_decoder.hpp"
#include "umbra/png.hpp"

namespace umbra::gtk {
namespace {

Result<GObjectPtr<GdkPixbuf>> load(std::span<const std::uint8_t> bytes) {
  GErrorPtr error;
  auto loader =
      GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
  if (!loader) return fail(std::string("PNG: no decoder: ") + error.message());
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out());
  // Closing is needed on every path; after a failed write its own error is not wanted.
  GErrorPtr close_error;
  const bool closed =
      gdk_pixbuf_loader_close(loader.get(), written ? error.out() : close_error.out());
  if (!written || !closed) return fail(std::string("PNG: ") + error.message());
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return fail("PNG: the decoder gave no image");
  return GObjectPtr<GdkPixbuf>::ref(pixbuf);
}

}  // namespace

Result<IconImage> decode_png_pixbuf(std::span<const std::uint8_t> bytes) {
  // Only a whole, well-formed PNG of a bounded size reaches the decoder.
  if (auto whole = check_png_structure(bytes, kMaxPngSide); !whole) {
    return std::unexpected(whole.error());
  }
  auto pixbuf = load(bytes);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  GdkPixbuf* image = pixbuf->get();

  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxPngSide ||
      static_cast<std::uint32_t>(height) > kMaxPngSide ||
      gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(image) != 8 || channels != (alpha ? 4 : 3) ||
      stride < width * channels) {
    return fail("PNG: the decoder gave an image of an unexpected layout");
  }

  // GdkPixbuf keeps straight alpha, R, G, B[, A] per pixel: copy row by row, dropping the
  // row padding and filling in an opaque alpha where the file had none.
  IconImage result;
  result.width = static_cast<std::uint32_t>(width);
  result.height = static_cast<std::uint32_t>(height);
  result.pixels.resize(std::size_t{result.width} * result.height * 4);
  const guint8* source = gdk_pixbuf_read_pixels(image);
  std::uint8_t* out = result.pixels.data();
  for (int y = 0; y < height; ++y) {
    const guint8* row = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = 0; x < width; ++x, out += 4, row += channels) {
      out[0] = row[0];
      out[1] = row[1];
      out[2] = row[2];
      out[3] = alpha ? row[3] : 0xFF;
    }
  }
  return result;
}

}  // namespace umbra::gtk
