// EmbeddedAssets::get: exact lookup and a fresh, complete decode on every call.
#include <gtest/gtest.h>

#include <string>

#include "brotli_fixture.hpp"
#include "umbra/assets.hpp"

namespace {

using shell_test::brotli;
using shell_test::bytes_of;

std::string large_text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  return text;
}

TEST(EmbeddedAssets, DecodesTheFileAtExactlyThePath) {
  const auto page = brotli("<!doctype html><p>hi</p>\n");
  const auto big_text = large_text();
  const auto big = brotli(big_text);
  const auto empty = brotli("");
  const umbra::EmbeddedFile files[] = {
      {"/index.html", page}, {"/big.txt", big}, {"/empty", empty}};
  const umbra::EmbeddedAssets assets(files);

  EXPECT_EQ(assets.get("/index.html"), bytes_of("<!doctype html><p>hi</p>\n"));
  // Much larger than its stored size: the buffer grows past its first capacity.
  ASSERT_GT(big_text.size(), big.size() * 4);
  EXPECT_EQ(assets.get("/big.txt"), bytes_of(big_text));
  // An empty source gives an engaged optional holding no bytes, which is different from the
  // nullopt returned for an unknown path.
  EXPECT_EQ(assets.get("/empty"), std::vector<std::uint8_t>{});

  // Exact and case-sensitive: no normalisation happens here.
  for (const char* other : {"index.html", "/INDEX.html", "/index.html/", "/index", "", "/"}) {
    // Each candidate differs from a stored path in one way: no leading slash, letter case, a
    // trailing slash, a missing extension, empty, or the bare root.
    EXPECT_EQ(assets.get(other), std::nullopt) << other;
  }
  EXPECT_EQ(assets.iterate().size(), 3u);
  EXPECT_EQ(assets.iterate()[1].path, "/big.txt");
}

TEST(EmbeddedAssets, EveryCallDecodesAnew) {
  const auto stored = brotli("same bytes every time");
  const umbra::EmbeddedFile files[] = {{"/a", stored}};
  const umbra::EmbeddedAssets assets(files);
  auto first = assets.get("/a");
  ASSERT_TRUE(first);
  // This replaces the caller's copy with "xxx"; if get() returned storage shared between calls,
  // the next call would see that change.
  first->assign(3, 'x');  // a caller's changes do not reach the next answer
  EXPECT_EQ(assets.get("/a"), bytes_of("same bytes every time"));
}

TEST(EmbeddedAssets, BrokenStreamsAnswerNothing) {
  const std::string text = large_text();
  const auto good = brotli(text);
  // The stream must be longer than 16 bytes so that cutting it in half and corrupting every third
  // byte from offset 4 still leaves damaged data of real size.
  ASSERT_GT(good.size(), 16u);

  auto truncated_half = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  auto truncated_last = std::vector<std::uint8_t>(good.begin(), good.end() - 1);
  auto corrupt = good;
  for (std::size_t i = 4; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
  auto trailing = good;
  // One zero byte after a complete stream must also make get() answer nothing, so stopping at the
  // stream's end without using all of the input is not enough.
  trailing.push_back(0x00);
  const std::vector<std::uint8_t> nothing;
  const auto garbage = bytes_of("this was never a brotli stream at all");

  const umbra::EmbeddedFile files[] = {
      {"/half", truncated_half}, {"/last", truncated_last}, {"/corrupt", corrupt},
      {"/trailing", trailing},   {"/nothing", nothing},     {"/garbage", garbage},
      {"/good", good}};
  const umbra::EmbeddedAssets assets(files);
  for (const char* path : {"/half", "/last", "/corrupt", "/trailing", "/nothing", "/garbage"}) {
    // Every broken variant comes back as nullopt rather than as partial output.
    EXPECT_EQ(assets.get(path), std::nullopt) << path;
  }
  // A broken neighbour does not affect a sound file.
  EXPECT_EQ(assets.get("/good"), bytes_of(text));
}

}  // namespace
