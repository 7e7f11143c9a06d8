// The start page and the icon files as they are committed: the encoding and the values
// the page shares with the client, and the image formats the platforms expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "context/constants.hpp"

namespace {

std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(ZINTU_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}
std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

// The header of a PNG: its size when it is 8-bit RGBA and not interlaced, else nothing.
struct PngSize {
  std::uint32_t width, height;
  friend bool operator==(const PngSize&, const PngSize&) = default;
};
std::optional<PngSize> rgba_png_size(std::string_view png) {
  if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || be32(png, 8) != 13 ||
      png.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  const auto depth = std::uint8_t(png[24]), colour = std::uint8_t(png[25]);
  const auto interlace = std::uint8_t(png[28]);
  if (depth != 8 || colour != 6 || interlace != 0) return std::nullopt;
  return PngSize{be32(png, 16), be32(png, 20)};
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = std::uint8_t(s[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || s.size() - i <= std::size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((std::uint8_t(s[i + k]) >> 6) != 2) return false;
    }
    i += 1 + extra;
  }
  return true;
}

TEST(StartPage, IsUtf8WithLineFeedsAndUsesTheClientsValues) {
  const std::string page = read_source_file("web/index.html");
  EXPECT_TRUE(valid_utf8(page));
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"en\">\n"));

  const std::string origin(zintu::kGameOrigin);
  char background[8];
  std::snprintf(background, sizeof background, "#%02x%02x%02x", zintu::kBackground.r,
                zintu::kBackground.g, zintu::kBackground.b);
  for (const std::string& part : {
           "img-src 'self'; connect-src " + origin + "\">",
           "const GAME = \"" + origin + "/\";",
           "<title>" + std::string(zintu::kProductName) + "</title>",
           "background: " + std::string(background) + ";",
           std::string("CONNECTING\xE2\x80\xA6</div>"),  // one U+2026, not three dots
           std::string("Trying again in <b id=\"n\">10</b>s\xE2\x80\xA6</p>"),
           std::string("<img src=\"icon.png\" alt=\"\">"),
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(Icons, AreRgbaPngsOfTheirNamedSizes) {
  const std::pair<const char*, std::uint32_t> files[] = {
      {"web/icon.png", 512},
      {"app/icons/32x32.png", 32},
      {"app/icons/128x128.png", 128},
      {"app/icons/128x128@2x.png", 256},
  };
  for (const auto& [path, size] : files) {
    EXPECT_EQ(rgba_png_size(read_source_file(path)), (PngSize{size, size})) << path;
  }
}

TEST(Icons, IconFileHoldsSixPngImagesFrom16To256) {
  const std::string ico = read_source_file("app/icons/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(le(ico, 4, 2), 6u);
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t stored = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(le(ico, entry, 1), stored);
    EXPECT_EQ(le(ico, entry + 1, 1), stored);
    EXPECT_EQ(le(ico, entry + 2, 1), 0u);  // no palette
    EXPECT_EQ(le(ico, entry + 4, 2), 1u);  // planes
    EXPECT_EQ(le(ico, entry + 6, 2), 32u);
    const std::uint32_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
    ASSERT_LE(std::uint64_t(offset) + length, ico.size());
    EXPECT_EQ(rgba_png_size(std::string_view(ico).substr(offset, length)),
              (PngSize{sizes[i], sizes[i]}));
  }
}

}  // namespace
