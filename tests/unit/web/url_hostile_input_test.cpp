// Hostile and malformed inputs give values (a URL or an error), never a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "umbra/url.hpp"

namespace {

TEST(HostileInput, InvalidUtf8IsEncodedAsReplacementCharacter) {
  struct Case {
    std::string input;
    const char* href;
  } cases[] = {
      {"https://zintu.gg/\xFF", "https://zintu.gg/%EF%BF%BD"},
      {"https://zintu.gg/?\xC3", "https://zintu.gg/?%EF%BF%BD"},
      {"https://zintu.gg/#\xE2\x82", "https://zintu.gg/#%EF%BF%BD"},
      {"https://\xC0\xAF@zintu.gg/", "https://%EF%BF%BD%EF%BF%BD@zintu.gg/"},
      {"sc:\xED\xA0\x80", "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // an encoded surrogate
      {"https://zintu.gg/\xF0\x9F\x8E\xAE\xF0\x9F", "https://zintu.gg/%F0%9F%8E%AE%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    auto url = umbra::parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.href;
    EXPECT_EQ(url->href(), c.href);
  }
  // In a special URL's host, U+FFFD is disallowed: an error, not a crash.
  EXPECT_FALSE(umbra::parse_url("https://zin\xFFtu.gg/").has_value());
  EXPECT_FALSE(umbra::parse_url("https://zin%FFtu.gg/").has_value());
}

TEST(HostileInput, NulBytes) {
  using namespace std::string_literals;
  EXPECT_FALSE(umbra::parse_url("https://zin\0tu.gg/"s).has_value());
  EXPECT_FALSE(umbra::parse_url("sc://a\0b/"s).has_value());
  auto in_path = umbra::parse_url("https://zintu.gg/a\0b?c\0#d\0e"s);
  ASSERT_TRUE(in_path.has_value());
  EXPECT_EQ(in_path->href(), "https://zintu.gg/a%00b?c%00#d%00e");
  auto at_ends = umbra::parse_url("\0\0https://zintu.gg/\0"s);  // C0 controls are stripped at the ends
  ASSERT_TRUE(at_ends.has_value());
  EXPECT_EQ(at_ends->href(), "https://zintu.gg/");
}

TEST(HostileInput, VeryLongInputs) {
  const std::string long_path = "https://zintu.gg/" + std::string(1 << 20, 'a');
  auto url = umbra::parse_url(long_path);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href().size(), long_path.size());

  std::string many_segments = "https://zintu.gg";
  for (int i = 0; i < 100000; ++i) many_segments += "/../x";
  auto segments = umbra::parse_url(many_segments);
  ASSERT_TRUE(segments.has_value());
  EXPECT_EQ(segments->pathname(), "/x");

  EXPECT_FALSE(umbra::parse_url("https://" + std::string(100000, '@')).has_value());
  auto long_host = umbra::parse_url("https://" + std::string(100000, 'a') + "/");
  ASSERT_TRUE(long_host.has_value());
  EXPECT_EQ(long_host->hostname().size(), 100000u);
  auto long_idn = umbra::parse_url("https://\xC3\xA9" + std::string(100000, 'a') + "/");
  ASSERT_TRUE(long_idn.has_value());  // no DNS length limit outside strict mode
  EXPECT_TRUE(long_idn->hostname().starts_with("xn--"));
  // A huge label of distinct international code points is refused rather than
  // encoded at quadratic cost.
  std::string distinct = "https://";
  for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) {
    distinct += 'a';
    distinct += static_cast<char>(0xE0 | (c >> 12));
    distinct += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    distinct += static_cast<char>(0x80 | (c & 0x3F));
  }
  EXPECT_FALSE(umbra::parse_url(distinct + "/").has_value());
  EXPECT_FALSE(umbra::parse_url("https://zintu.gg:" + std::string(10000, '9') + "/").has_value());
  auto long_zero_port = umbra::parse_url("https://zintu.gg:" + std::string(10000, '0') + "8080/");
  ASSERT_TRUE(long_zero_port.has_value());
  EXPECT_EQ(long_zero_port->port(), "8080");
  EXPECT_FALSE(umbra::parse_url("https://" + std::string(10000, '9') + "/").has_value());
  EXPECT_FALSE(umbra::parse_url("https://[" + std::string(10000, ':') + "]/").has_value());
  EXPECT_FALSE(umbra::parse_url("https://" + std::string(10000, '.') + "1/").has_value());
}

TEST(HostileInput, RandomBytesNeverCrash) {
  std::mt19937 rng(12345);
  const std::string alphabet = std::string("/\\?#@:[]%.%2e0x1aA \t\n\xC3\xA9\xFF\x80") + std::string(1, '\0');
  const char* prefixes[] = {"", "https://", "file:", "sc://", "http://[", "https://a@"};
  for (int i = 0; i < 20000; ++i) {
    std::string input = prefixes[i % std::size(prefixes)];
    const int length = static_cast<int>(rng() % 24);
    for (int k = 0; k < length; ++k) input.push_back(alphabet[rng() % alphabet.size()]);
    auto url = umbra::parse_url(input, std::string_view("https://zintu.gg/a/b"));
    if (url) {
      // Whatever parses must parse again to the same text.
      auto again = umbra::parse_url(url->href());
      ASSERT_TRUE(again.has_value()) << url->href();
      EXPECT_EQ(again->href(), url->href());
    }
  }
}

}  // namespace
