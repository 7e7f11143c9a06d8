// decode_png: every PNG colour type comes out as straight 8-bit RGBA, rows from the top;
// damaged or hostile files give an error value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_fixture.hpp"
#include "umbra/png.hpp"

namespace {

using png_fixture::Bytes;
using png_fixture::Png;

// The reference picture: every pixel differs from its neighbours in each channel, and alpha
// runs through 0 and 255, so a swapped channel, a flipped row or a premultiplied colour shows.
std::uint8_t red(std::uint32_t x, std::uint32_t y) {
  // Coefficient 29 makes red jump between horizontal neighbours and 3 between vertical ones; the
  // cast keeps the low eight bits, so red(1, 2) = 17 + 29 + 6 = 52 and larger sums wrap modulo
  // 256.
  return static_cast<std::uint8_t>(17 + 29 * x + 3 * y);
}
std::uint8_t green(std::uint32_t x, std::uint32_t y) {
  // The arithmetic is unsigned, so once 11 * y passes 200 the value wraps and the cast keeps the
  // low byte; green(0, 3) = 200 - 33 = 167.
  return static_cast<std::uint8_t>(200 - 11 * y + x);
}
std::uint8_t blue(std::uint32_t x, std::uint32_t y) {
  // Row 0 and column 0 are all 90 here; elsewhere blue grows with x * y, e.g. blue(2, 3) = 30 + 90
  // = 120.
  return static_cast<std::uint8_t>(5 * x * y + 90);
}
std::uint8_t alpha(std::uint32_t x, std::uint32_t y) {
  // The index x + 2 * y cycles through six values, so alpha(1, 0) = 255, alpha(0, 1) = 128 and
  // alpha(3, 0) = 1; values near both ends make a premultiplied colour differ visibly from the
  // straight one.
  static constexpr std::uint8_t kAlphas[] = {0, 255, 128, 1, 254, 77};
  return kAlphas[(x + 2 * y) % 6];
}
std::uint8_t grey(std::uint32_t x, std::uint32_t y) {
  // Grey steps by 31 across and 7 down, wrapping modulo 256 through the cast; grey(2, 1) = 69.
  return static_cast<std::uint8_t>(31 * x + 7 * y);
}

// Each sample becomes two equal bytes, e.g. {0x12} gives {0x12, 0x12}, so the expected 8-bit value
// needs no separate table for 16-bit cases.
Bytes wide(std::initializer_list<std::uint8_t> samples) {
  // 16-bit samples whose two bytes are equal, so that cutting or rounding to 8 bits agree.
  Bytes out;
  for (std::uint8_t s : samples) out.insert(out.end(), {s, s});
  return out;
}

// One parameterised case: its name labels the test, `png` describes the file the fixture encodes,
// and `expected` gives the four bytes each pixel must decode to.
struct DecodeCase {
  std::string name;
  Png png;
  // The RGBA that pixel (x, y) must decode to.
  std::vector<std::uint8_t> (*expected)(std::uint32_t x, std::uint32_t y);
};

// A file with its own alpha must keep it exactly, with no premultiplying of the colour channels.
std::vector<std::uint8_t> want_rgba(std::uint32_t x, std::uint32_t y) {
  return {red(x, y), green(x, y), blue(x, y), alpha(x, y)};
}
// Colour types without alpha decode as fully opaque, 255.
std::vector<std::uint8_t> want_rgb(std::uint32_t x, std::uint32_t y) {
  return {red(x, y), green(x, y), blue(x, y), 255};
}
// Grey is copied into all three colour channels.
std::vector<std::uint8_t> want_grey(std::uint32_t x, std::uint32_t y) {
  return {grey(x, y), grey(x, y), grey(x, y), 255};
}
std::vector<std::uint8_t> want_grey_alpha(std::uint32_t x, std::uint32_t y) {
  return {grey(x, y), grey(x, y), grey(x, y), alpha(x, y)};
}

// Palette: entry i is (10 i, 255 - 20 i, 7 i); the transparency chunk covers the first three
// entries only, so the others are opaque.
constexpr std::uint8_t kPaletteSize = 6;
// Three alpha entries for a six-entry palette, so the tRNS chunk is shorter than PLTE; entries 3
// to 5 must come out at 255.
constexpr std::uint8_t kPaletteAlpha[] = {0, 90, 200};
// Indices run along diagonals through 0 to 5, so every palette entry appears even in a two-row
// image.
std::uint8_t index_of(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>((x + y) % kPaletteSize);
}
// Pixel (1, 0) has index 1 and decodes to (10, 235, 7, 90); pixel (2, 2) has index 4, past the
// alpha entries, and decodes to (40, 175, 28, 255).
std::vector<std::uint8_t> want_palette(std::uint32_t x, std::uint32_t y) {
  const std::uint8_t i = index_of(x, y);
  return {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(255 - 20 * i),
          static_cast<std::uint8_t>(7 * i), i < 3 ? kPaletteAlpha[i] : std::uint8_t{255}};
}
// PLTE data is three bytes per entry, 18 bytes for six entries, in the same formula that
// want_palette checks against.
Bytes palette() {
  Bytes plte;
  for (std::uint8_t i = 0; i < kPaletteSize; ++i) {
    plte.insert(plte.end(),
                {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(255 - 20 * i),
                 static_cast<std::uint8_t>(7 * i)});
  }
  return plte;
}

std::vector<DecodeCase> decode_cases() {
  using png_fixture::kGrey, png_fixture::kGreyAlpha, png_fixture::kPalette, png_fixture::kRgb,
      png_fixture::kRgba;
  // Shared by the plain and the interlaced RGBA cases, so both are checked against the same
  // reference.
  const auto rgba8 = [](std::uint32_t x, std::uint32_t y) {
    return Bytes{red(x, y), green(x, y), blue(x, y), alpha(x, y)};
  };
  // Widths and heights differ between and within cases, so a decoder that swapped them or assumed
  // square images would fail the size checks.
  return {
      {"rgba_8", {.width = 5, .height = 3, .colour = kRgba, .pixel = rgba8}, want_rgba},
      {"rgb_8",
       {.width = 4,
        .height = 3,
        .colour = kRgb,
        .pixel =
            [](std::uint32_t x, std::uint32_t y) {
              return Bytes{red(x, y), green(x, y), blue(x, y)};
            }},
       want_rgb},
      {"palette_with_transparency",
       {.width = 7,
        .height = 2,
        .colour = kPalette,
        .pixel = [](std::uint32_t x, std::uint32_t y) { return Bytes{index_of(x, y)}; },
        .plte = palette(),
        .trns = Bytes(std::begin(kPaletteAlpha), std::end(kPaletteAlpha))},
       want_palette},
      {"grey_8",
       {.width = 3,
        .height = 4,
        .colour = kGrey,
        .pixel = [](std::uint32_t x, std::uint32_t y) { return Bytes{grey(x, y)}; }},
       want_grey},
      {"grey_alpha_8",
       {.width = 6,
        .height = 2,
        .colour = kGreyAlpha,
        .pixel =
            [](std::uint32_t x, std::uint32_t y) {
              return Bytes{grey(x, y), alpha(x, y)};
            }},
       want_grey_alpha},
      {"rgba_16",
       {.width = 3,
        .height = 3,
        .depth = 16,
        .colour = kRgba,
        .pixel =
            [](std::uint32_t x, std::uint32_t y) {
              return wide({red(x, y), green(x, y), blue(x, y), alpha(x, y)});
            }},
       want_rgba},
      {"rgb_16",
       {.width = 2,
        .height = 5,
        .depth = 16,
        .colour = kRgb,
        .pixel =
            [](std::uint32_t x, std::uint32_t y) {
              return wide({red(x, y), green(x, y), blue(x, y)});
            }},
       want_rgb},
      {"grey_alpha_16",
       {.width = 4,
        .height = 2,
        .depth = 16,
        .colour = kGreyAlpha,
        .pixel =
            [](std::uint32_t x, std::uint32_t y) {
              return wide({grey(x, y), alpha(x, y)});
            }},
       want_grey_alpha},
      // 9 x 9 puts pixels into all seven passes, and the last row and column into passes of
      // their own.
      {"rgba_8_interlaced",
       {.width = 9, .height = 9, .colour = kRgba, .interlaced = true, .pixel = rgba8},
       want_rgba},
      {"palette_interlaced",
       {.width = 9,
        .height = 5,
        .colour = kPalette,
        .interlaced = true,
        .pixel = [](std::uint32_t x, std::uint32_t y) { return Bytes{index_of(x, y)}; },
        .plte = palette(),
        .trns = Bytes(std::begin(kPaletteAlpha), std::end(kPaletteAlpha))},
       want_palette},
  };
}

// gtest prints a case with this instead of dumping its bytes, so a failure names the case.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodePng : public testing::TestWithParam<DecodeCase> {};

// Encodes the described file, decodes it and compares every pixel in row-major order from the top
// row down.
TEST_P(DecodePng, GivesStraightRgbaRowsFromTheTop) {
  const DecodeCase& c = GetParam();
  const auto image = umbra::decode_png(png_fixture::encode(c.png));
  ASSERT_TRUE(image) << image.error().message;
  ASSERT_EQ(image->width, c.png.width);
  ASSERT_EQ(image->height, c.png.height);
  // Pixels are packed with no row padding: width * height * 4 bytes, computed in size_t so the
  // product cannot wrap in 32 bits.
  ASSERT_EQ(image->pixels.size(), std::size_t{c.png.width} * c.png.height * 4);
  for (std::uint32_t y = 0; y < c.png.height; ++y) {
    for (std::uint32_t x = 0; x < c.png.width; ++x) {
      // Byte offset of pixel (x, y); for width 5, pixel (2, 1) starts at (1 * 5 + 2) * 4 = 28.
      const std::size_t at = (std::size_t{y} * c.png.width + x) * 4;
      const std::vector<std::uint8_t> got(
          image->pixels.begin() + static_cast<std::ptrdiff_t>(at),
          image->pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
      ASSERT_EQ(got, c.expected(x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

// The case name becomes the test's suffix, so names must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(ColourTypes, DecodePng, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return info.param.name; });

// Damaged and hostile files. Each must give an error, not an image and not a crash.
struct BadCase {
  std::string name;
  Bytes bytes;
};

// Takes a copy and changes one byte; at() throws for an offset past the end rather than writing
// outside the buffer.
Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

// The first n bytes; n must not exceed bytes.size().
Bytes first(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// A file whose header claims the given size and colour fields, followed by a small IDAT.
Bytes header_only(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                  std::uint8_t colour) {
  // The eight-byte PNG signature.
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png_fixture::chunk(out, "IHDR",
                     png_fixture::header_chunk_data(width, height, depth, colour, false));
  // The image data is a stored zlib stream of 64 zero bytes whatever size the header claims, so
  // each failure must come from the header fields themselves.
  png_fixture::chunk(out, "IDAT", png_fixture::zlib_stored(Bytes(64, 0)));
  png_fixture::chunk(out, "IEND", {});
  return out;
}

std::vector<BadCase> bad_cases() {
  // A well-formed 16 x 16 file that each bad case below damages or cuts.
  const Bytes good = png_fixture::solid_rgba(16, 16, {1, 2, 3, 4});
  // Offsets in `good`: signature 0-7, IHDR chunk 8-32 (data 16-28, CRC 29-32), IDAT from 33
  // (its zlib stream from 41).
  Bytes no_header_first{good.begin(), good.begin() + 8};
  // A tEXt chunk goes between the signature and IHDR, then the rest of the good file follows
  // unchanged.
  png_fixture::chunk(no_header_first, "tEXt", Bytes{'a', 0, 'b'});
  no_header_first.insert(no_header_first.end(), good.begin() + 8, good.end());
  // Cutting at 33 ends right after IHDR's CRC; adding IEND makes a file whose chunks are all whole
  // but that has no IDAT.
  Bytes without_image_data = first(good, 33);
  png_fixture::chunk(without_image_data, "IEND", {});
  // A complete file whose image data ends a row early: every chunk is whole and checked.
  const Bytes short_data = png_fixture::encode({.width = 4,
                                                .height = 4,
                                                .colour = png_fixture::kGrey,
                                                .pixel = [](std::uint32_t x, std::uint32_t y) {
                                                  // Row 3 gives bytes only for x = 0, so the last
                                                  // row's data is three samples short of the
                                                  // four-pixel width.
                                                  return y == 3 && x > 0 ? Bytes{} : Bytes{9};
                                                }});
  // Offset 31 lies in IHDR's CRC (29-32) and 41 is the first byte of the zlib stream; if the file
  // ends with the 12-byte empty IEND chunk, size - 13 is the last byte of the chunk before it. PNG
  // caps each side at 2^31 - 1, RGB allows only depths 8 and 16, and colour type 5 is undefined.
  return {
      {"empty", {}},
      {"image_data_a_row_short", short_data},
      {"signature_only", first(good, 8)},
      {"cut_inside_the_header", first(good, 20)},
      {"cut_after_the_header", first(good, 33)},
      {"cut_inside_the_image_data", first(good, good.size() / 2)},
      {"cut_before_the_end_chunk_and_last_rows", first(good, good.size() - 40)},
      {"not_a_png",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"damaged_signature", with_byte(good, 1, 'Q')},
      {"header_checksum_wrong", with_byte(good, 31, static_cast<std::uint8_t>(good[31] ^ 0xFF))},
      {"image_data_not_a_zlib_stream", with_byte(good, 41, 0xFF)},
      {"image_data_checksum_wrong",
       with_byte(good, good.size() - 13, static_cast<std::uint8_t>(good[good.size() - 13] ^ 0x01))},
      {"header_not_first", no_header_first},
      {"no_image_data", without_image_data},
      {"zero_width", header_only(0, 4, 8, png_fixture::kRgba)},
      {"zero_height", header_only(4, 0, 8, png_fixture::kRgba)},
      {"one_side_over_the_limit", header_only(umbra::kMaxPngSide + 1, 1, 8, png_fixture::kRgba)},
      {"huge_both_ways", header_only(0x7FFFFFFF, 0x7FFFFFFF, 8, png_fixture::kRgba)},
      {"side_with_the_top_bit_set", header_only(0x80000001u, 1, 8, png_fixture::kGrey)},
      {"depth_not_allowed_for_colour", header_only(2, 2, 4, png_fixture::kRgb)},
      {"unknown_colour_type", header_only(2, 2, 8, 5)},
      {"palette_image_without_palette", header_only(2, 2, 8, png_fixture::kPalette)},
  };
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class DecodeBadPng : public testing::TestWithParam<BadCase> {};

// The streamed message is evaluated only when the assertion fails, which is when `image` holds a
// value, so dereferencing it there is valid.
TEST_P(DecodeBadPng, GivesAnError) {
  const auto image = umbra::decode_png(GetParam().bytes);
  ASSERT_FALSE(image) << "decoded a " << image->width << " x " << image->height << " image";
  EXPECT_FALSE(image.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeBadPng, testing::ValuesIn(bad_cases()),
                         [](const auto& info) { return info.param.name; });

// The largest allowed side still decodes: the limit refuses only what is above it.
TEST(DecodePngLimit, ASideOfTheLimitDecodes) {
  // One row exactly kMaxPngSide wide; checking the last pixel shows the whole row was decoded, not
  // just its start.
  const auto image =
      umbra::decode_png(png_fixture::solid_rgba(umbra::kMaxPngSide, 1, {0, 0, 255, 255}));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, umbra::kMaxPngSide);
  EXPECT_EQ(image->pixels.size(), std::size_t{umbra::kMaxPngSide} * 4);
  EXPECT_EQ((std::vector<std::uint8_t>(image->pixels.end() - 4, image->pixels.end())),
            (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

}  // namespace
