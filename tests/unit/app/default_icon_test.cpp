// The default window icon: the compiled-in icon group, the image picked for the size asked
// for, its pixels as R, G, B, A rows from the top, and no icon at all when anything fails.
#include "context/default_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "context/icon_group.hpp"
#include "png_fixture.hpp"
#include "umbra/png.hpp"

namespace {

using png_fixture::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

Bytes read_source_file(const std::string& relative) {
  std::ifstream in(std::string(ZINTU_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every pixel of the image, or the first one that differs, as a failure message.
testing::AssertionResult every_pixel_is(const umbra::IconImage& image, Rgba want) {
  for (std::size_t i = 0; i + 4 <= image.pixels.size(); i += 4) {
    const Rgba got{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
    if (got != want) {
      return testing::AssertionFailure() << "pixel " << i / 4 << " is " << int{got[0]} << ","
                                         << int{got[1]} << "," << int{got[2]} << "," << int{got[3]};
    }
  }
  return testing::AssertionSuccess();
}

TEST(DefaultIcon, IsTheDecoded32PixelImageOfTheProgramsIconGroup) {
  const Bytes file = read_source_file("app/icons/icon.ico");
  const auto compiled = zintu::compiled_icon_group();
  ASSERT_EQ(Bytes(compiled.begin(), compiled.end()), file) << "the compiled-in copy is stale";

  const auto icon = zintu::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->pixels.size(), 4096u);

  // The group's 32-pixel image, decoded on its own, is the icon byte for byte; it has both
  // opaque and transparent pixels, so it is not a blank square.
  const auto entries = zintu::read_icon_group(file);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 6u);
  const auto* entry = zintu::pick_icon_image(*entries, 32, 32);
  ASSERT_NE(entry, nullptr);
  const auto decoded = umbra::decode_png(entry->png);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(icon->pixels, decoded->pixels);
  bool opaque = false, transparent = false;
  for (std::size_t i = 3; i < icon->pixels.size(); i += 4) {
    opaque |= icon->pixels[i] == 255;
    transparent |= icon->pixels[i] == 0;
  }
  EXPECT_TRUE(opaque && transparent);
}

TEST(DefaultIcon, IsPartOfTheApplicationContext) {
  const umbra::AppContext context = zintu::build_app_context(zintu::embedded_assets());
  ASSERT_TRUE(context.default_icon.has_value());
  EXPECT_EQ(context.default_icon->width, 32u);
  EXPECT_EQ(context.default_icon->height, 32u);
  EXPECT_EQ(context.default_icon->pixels, zintu::load_default_window_icon()->pixels);
}

// The group's sizes of the program's own file, each image one plain colour so that the
// result shows which image was used.
Rgba colour_of(std::uint32_t side) {
  return {static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(255 - side / 2), 0x40, 255};
}

Bytes group_of_plain_images() {
  std::vector<png_fixture::IcoImage> images;
  for (std::uint32_t side : {16u, 24u, 32u, 48u, 64u, 256u}) {
    images.push_back({side, png_fixture::solid_rgba(side, side, colour_of(side))});
  }
  return png_fixture::ico(images);
}

struct SizeCase {
  std::string name;
  std::int32_t asked_width, asked_height;
  std::uint32_t width, height;
  Rgba colour;  // the colour of the image that serves the size
};

class IconSize : public testing::TestWithParam<SizeCase> {};

TEST_P(IconSize, PicksTheImageAndGivesTheSizeAskedFor) {
  const SizeCase& c = GetParam();
  const auto icon = zintu::icon_from_group(group_of_plain_images(), c.asked_width, c.asked_height);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, c.width);
  EXPECT_EQ(icon->height, c.height);
  ASSERT_EQ(icon->pixels.size(), std::size_t{c.width} * c.height * 4);
  EXPECT_TRUE(every_pixel_is(*icon, c.colour));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, IconSize,
    testing::Values(SizeCase{"standard_32", 32, 32, 32, 32, colour_of(32)},
                    SizeCase{"exact_16", 16, 16, 16, 16, colour_of(16)},
                    SizeCase{"exact_256_stored_as_0", 256, 256, 256, 256, colour_of(256)},
                    SizeCase{"zero_counts_as_32", 0, 0, 32, 32, colour_of(32)},
                    SizeCase{"negative_counts_as_32", -1, -48, 32, 32, colour_of(32)},
                    SizeCase{"one_side_below_1", 48, 0, 48, 32, colour_of(48)},
                    SizeCase{"between_sizes_uses_the_next_larger", 40, 40, 40, 40, colour_of(48)},
                    SizeCase{"above_all_sizes_uses_the_largest", 300, 300, 300, 300,
                             colour_of(256)},
                    SizeCase{"smallest_size_1", 1, 1, 1, 1, colour_of(16)}),
    [](const auto& info) { return info.param.name; });

// Pixel values come through as stored: a pure blue opaque pixel is 0, 0, 255, 255, and alpha
// bytes stay as read, also when every one of them is 0 (a PNG has no mask to take them from).
struct PixelCase {
  std::string name;
  Rgba stored;
};

class IconPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(IconPixels, KeepRgbaOrderAndAlphaAsStored) {
  const Rgba stored = GetParam().stored;
  const Bytes group = png_fixture::ico({{16, png_fixture::solid_rgba(16, 16, {9, 9, 9, 255})},
                                        {32, png_fixture::solid_rgba(32, 32, stored)}});
  const auto icon = zintu::icon_from_group(group, 32, 32);
  ASSERT_TRUE(icon.has_value());
  EXPECT_TRUE(every_pixel_is(*icon, stored));
}

INSTANTIATE_TEST_SUITE_P(Pixels, IconPixels,
                         testing::Values(PixelCase{"pure_blue_opaque", {0, 0, 255, 255}},
                                         PixelCase{"pure_red_opaque", {255, 0, 0, 255}},
                                         PixelCase{"no_alpha_anywhere", {200, 100, 50, 0}},
                                         PixelCase{"half_transparent", {10, 20, 30, 128}}),
                         [](const auto& info) { return info.param.name; });

// The first row is the top row: an image whose top half is red and bottom half blue.
TEST(IconPixelsOrder, RowsRunFromTheTop) {
  const Bytes png =
      png_fixture::encode({.width = 32, .height = 32, .pixel = [](std::uint32_t, std::uint32_t y) {
                             return y < 16 ? Bytes{255, 0, 0, 255} : Bytes{0, 0, 255, 255};
                           }});
  const auto icon = zintu::icon_from_group(png_fixture::ico({{32, png}}), 32, 32);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(Bytes(icon->pixels.begin(), icon->pixels.begin() + 4), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(Bytes(icon->pixels.end() - 4, icon->pixels.end()), (Bytes{0, 0, 255, 255}));
}

// Scaling down averages colours by their alpha: transparent red pixels lend no red to the
// opaque blue ones beside them, and the alpha is the plain average.
TEST(IconResampling, TransparentPixelsLendNoColour) {
  const Bytes png = png_fixture::encode(
      {.width = 64, .height = 64, .pixel = [](std::uint32_t x, std::uint32_t y) {
         return (x + y) % 2 == 0 ? Bytes{255, 0, 0, 0} : Bytes{0, 0, 255, 255};
       }});
  const auto icon = zintu::icon_from_group(png_fixture::ico({{64, png}}), 32, 32);
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->pixels.size(), 4096u);
  EXPECT_TRUE(every_pixel_is(*icon, {0, 0, 255, 128}));
}

// Any failure leaves no icon: nothing is thrown, nothing is half made.
struct BadGroupCase {
  std::string name;
  Bytes group;
};

Bytes bitmap_image() {
  // A 40-byte bitmap header start: what an icon file holds for an image that is not PNG.
  Bytes bmp{40, 0, 0, 0, 32, 0, 0, 0, 64, 0, 0, 0, 1, 0, 32, 0};
  bmp.resize(32 * 32 * 4 + 40 + 128, 0);
  return bmp;
}

std::vector<BadGroupCase> bad_groups() {
  const Bytes good = png_fixture::ico({{32, png_fixture::solid_rgba(32, 32, {0, 0, 255, 255})}});
  Bytes image_past_the_end = good;
  image_past_the_end[14] = 0xFF;  // size of the one image
  Bytes offset_past_the_end = good;
  offset_past_the_end[21] = 0x7F;  // high byte of its offset
  Bytes no_images = good;
  no_images[4] = 0;
  Bytes more_entries_than_bytes = good;
  more_entries_than_bytes[4] = 200;
  Bytes cursor_file = good;
  cursor_file[2] = 2;
  const Bytes png = png_fixture::solid_rgba(32, 32, {0, 0, 255, 255});
  const Bytes truncated_png(png.begin(), png.end() - 30);
  Bytes damaged_png = png;
  damaged_png[png.size() - 20] ^= 0x55;
  return {
      {"empty", {}},
      {"header_only", {0, 0, 1, 0}},
      {"not_an_icon_file", png},
      {"cursor_file", cursor_file},
      {"no_images", no_images},
      {"directory_past_the_end", more_entries_than_bytes},
      {"image_past_the_end", image_past_the_end},
      {"image_offset_past_the_end", offset_past_the_end},
      {"only_a_bitmap_image", png_fixture::ico({{32, bitmap_image()}})},
      {"truncated_png", png_fixture::ico({{32, truncated_png}})},
      {"damaged_png", png_fixture::ico({{32, damaged_png}})},
      // The picked image is broken: no other image stands in for it.
      {"picked_image_broken",
       png_fixture::ico(
           {{16, png_fixture::solid_rgba(16, 16, {1, 1, 1, 255})}, {32, truncated_png}})},
  };
}

void PrintTo(const BadGroupCase& c, std::ostream* os) { *os << c.name; }

class BadIconGroup : public testing::TestWithParam<BadGroupCase> {};

TEST_P(BadIconGroup, GivesNoIcon) {
  EXPECT_FALSE(zintu::icon_from_group(GetParam().group, 32, 32).has_value());
}

// A size no icon can have is refused before any pixel memory is set aside.
TEST(IconSizeLimit, AnAbsurdSizeGivesNoIcon) {
  EXPECT_FALSE(zintu::icon_from_group(group_of_plain_images(), 32, 0x7FFFFFFF).has_value());
  EXPECT_FALSE(zintu::icon_from_group(group_of_plain_images(), 0x40000000, 32).has_value());
}

INSTANTIATE_TEST_SUITE_P(Files, BadIconGroup, testing::ValuesIn(bad_groups()),
                         [](const auto& info) { return info.param.name; });

// A bitmap image beside the PNG ones is passed over; the PNG images are still used.
TEST(IconGroupDirectory, SkipsBitmapImagesAndReadsSide0As256) {
  const Bytes group = png_fixture::ico(
      {{32, bitmap_image()}, {256, png_fixture::solid_rgba(256, 256, {0, 0, 255, 255})}});
  const auto entries = zintu::read_icon_group(group);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].width, 256u);
  EXPECT_EQ((*entries)[0].height, 256u);
  const auto icon = zintu::icon_from_group(group, 32, 32);
  ASSERT_TRUE(icon.has_value());
  EXPECT_TRUE(every_pixel_is(*icon, {0, 0, 255, 255}));
}

}  // namespace
