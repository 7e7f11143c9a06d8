// The default window icon read from the executable's own icon resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "context/default_icon.hpp"
#include "umbra/png.hpp"
#include "umbra/resource_icon.hpp"
#include "win32/handles.hpp"
#include "win32/resource_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The PNG of the client's icon file whose directory entry says side x side.
Bytes png_of_icon_file(int side) {
  std::ifstream file(ZINTU_SOURCE_DIR "/app/icons/icon.ico", std::ios::binary);
  const Bytes ico{std::istreambuf_iterator<char>(file), {}};
  const auto u16 = [&](std::size_t at) { return ico[at] | (ico[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16); };
  for (int i = 0; i < u16(4); ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    if ((ico[entry] == 0 ? 256 : ico[entry]) == side) {
      return Bytes(ico.begin() + u32(entry + 12), ico.begin() + u32(entry + 12) + u32(entry + 8));
    }
  }
  return {};
}

umbra::Result<umbra::IconImage> load(std::uint16_t id, int side) {
  return umbra::win32::load_icon_image(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), side, side);
}

TEST(ResourceIcon, IsTheGroupsImageForTheSizeDecodedToRgba) {
  for (int side : {16, 32, 48}) {
    const auto expected = umbra::decode_png(png_of_icon_file(side));
    ASSERT_TRUE(expected) << expected.error().message;
    const auto icon = load(32512, side);
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(side));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(side));
    EXPECT_EQ(icon->pixels, expected->pixels) << side << " px";
  }
}

TEST(ResourceIcon, TheDefaultWindowIconIsThe32PixelImageAtTheSystemsIconSize) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXICON), 32);
  const auto expected = umbra::decode_png(png_of_icon_file(32));
  ASSERT_TRUE(expected);
  const auto icon = zintu::load_default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->pixels.size(), 4096u);
  EXPECT_EQ(icon->pixels, expected->pixels);
}

std::array<std::uint8_t, 4> pixel(const umbra::IconImage& icon, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * icon.width + x) * 4;
  return {icon.pixels[at], icon.pixels[at + 1], icon.pixels[at + 2], icon.pixels[at + 3]};
}

TEST(ResourceIcon, WithoutAnyAlphaTheMaskGivesTheTransparencyAndBytesComeOutRgba) {
  const auto icon = load(101, 32);
  ASSERT_TRUE(icon) << icon.error().message;
  using P = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(*icon, 0, 0), (P{0, 0, 255, 255}));     // blue, black in the mask: opaque
  EXPECT_EQ(pixel(*icon, 31, 0), (P{0, 0, 255, 0}));      // white in the mask: transparent
  EXPECT_EQ(pixel(*icon, 15, 31), (P{255, 0, 0, 255}));   // the bottom half is red
  EXPECT_EQ(pixel(*icon, 16, 31), (P{255, 0, 0, 0}));
}

TEST(ResourceIcon, WithSomeAlphaEveryAlphaByteStaysAsRead) {
  const auto icon = load(102, 32);
  ASSERT_TRUE(icon) << icon.error().message;
  using P = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);  // kept at 0 although the mask is no help
  EXPECT_EQ(pixel(*icon, 1, 0), (P{0, 255, 0, 128}));
  EXPECT_EQ(pixel(*icon, 31, 31), (P{0, 255, 0, 128}));
}

TEST(ResourceIcon, AMonochromeOrMissingIconIsAnError) {
  const auto mono = load(103, 32);
  ASSERT_FALSE(mono);
  EXPECT_NE(mono.error().message.find("monochrome icons are not supported"), std::string::npos);
  EXPECT_FALSE(load(4242, 32));
}

TEST(ReadBitmapRows, FewerLinesThanAskedIsAnError) {
  const umbra::win32::UniqueBitmap bitmap(::CreateBitmap(16, 16, 1, 32, nullptr));
  ASSERT_TRUE(bitmap);
  const auto whole = umbra::win32::read_bitmap_rows(bitmap.get(), 16, 16);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->size(), 16u * 16 * 4);
  const auto rows = umbra::win32::read_bitmap_rows(bitmap.get(), 16, 32);
  ASSERT_FALSE(rows);
  EXPECT_FALSE(umbra::win32::read_bitmap_rows(nullptr, 16, 16));
}

// Wine answers 0 for every handle count, so a leak shows itself here by running out of
// handles: more loads than the process may hold icons or GDI objects at once.
TEST(ResourceIcon, ReleasesEveryHandleItTakes) {
  for (int i = 0; i < 70'000; ++i) {
    ASSERT_TRUE(load(101, 32)) << "load " << i;
  }
  EXPECT_FALSE(load(103, 32));
  EXPECT_TRUE(load(32512, 32));
}

}  // namespace
