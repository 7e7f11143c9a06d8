// Malformed and hostile patterns give error values that say what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace {

struct ErrorCase {
  std::string_view pattern;
  std::string_view message_part;  // text the error message must hold
};

class UrlPatternErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(UrlPatternErrors, ConstructorString) {
  const auto& c = GetParam();
  auto pattern = umbra::UrlPattern::create(c.pattern);
  ASSERT_FALSE(pattern) << c.pattern << " compiled";
  EXPECT_NE(pattern.error().message.find(c.message_part), std::string::npos)
      << c.pattern << ": " << pattern.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, UrlPatternErrors,
    testing::Values(
        // Unbalanced groups.
        ErrorCase{"https://zintu.gg/{play", "not closed"},
        ErrorCase{"https://zintu.gg/play}", "unexpected token"},
        ErrorCase{"https://zintu.gg/(play", "invalid pattern syntax"},
        ErrorCase{"https://zintu.gg/{a{b}}", "not closed"},
        // Pattern syntax: a name needs characters, a capture group inside a regexp
        // must be (?...), names are unique, a trailing backslash escapes nothing.
        ErrorCase{"https://zintu.gg/:", "invalid pattern syntax"},
        ErrorCase{"https://zintu.gg/(a(b))", "invalid pattern syntax"},
        ErrorCase{"https://zintu.gg/:id/:id", "duplicate group name \"id\""},
        ErrorCase{"https://zintu.gg/\\", "invalid pattern syntax"},
        // Bad regular expressions: the translator's and PCRE2's messages, with offsets.
        ErrorCase{"https://zintu.gg/([a-)", "must be escaped in a class"},
        ErrorCase{"https://zintu.gg/(a{2,1})", "numbers out of order"},
        ErrorCase{"https://zintu.gg/(*a)", "nothing to repeat"},
        ErrorCase{"https://zintu.gg/(\\H)", "invalid escape"},
        ErrorCase{"https://zintu.gg/(\\2)", "invalid back reference"},
        ErrorCase{"https://zintu.gg/((?R))", "invalid group"},
        ErrorCase{"https://zintu.gg/((?<=a+)b)", "lookbehind assertion is not fixed length"},
        ErrorCase{"https://zintu.gg/([z-a])", "range out of order"},
        // Component text the URL parser refuses.
        ErrorCase{"https://zin tu.gg/", "invalid hostname"},
        ErrorCase{"https://zintu.gg:99999/", "invalid port"},
        ErrorCase{"ht tps://zintu.gg/", "invalid protocol"},
        // A relative pattern needs a base URL.
        ErrorCase{"/play/*", "needs a base URL"}));

TEST(UrlPatternErrors, RegexpErrorsCarryTheOffset) {
  auto pattern = umbra::UrlPattern::create("https://zintu.gg/((?<=a+)b)");
  ASSERT_FALSE(pattern);
  EXPECT_NE(pattern.error().message.find("pathname pattern"), std::string::npos)
      << pattern.error().message;
  EXPECT_NE(pattern.error().message.find("at offset "), std::string::npos) << pattern.error().message;
}

TEST(UrlPatternErrors, InitInputs) {
  umbra::UrlPatternInit bad_base;
  bad_base.pathname = "/play";
  bad_base.base_url = "not a url";
  auto pattern = umbra::UrlPattern::create(bad_base);
  ASSERT_FALSE(pattern);
  EXPECT_NE(pattern.error().message.find("invalid base URL"), std::string::npos);

  auto site = umbra::UrlPattern::create("https://zintu.gg/*");
  ASSERT_TRUE(site);
  umbra::UrlPatternInit input;
  input.pathname = "/play";
  // A base URL beside an init input is an error; an unparsable input is no match.
  EXPECT_FALSE(site->test(input, "https://zintu.gg"));
  EXPECT_FALSE(site->exec(input, "https://zintu.gg"));
  auto unparsable = site->test("https://zin tu.gg/");
  ASSERT_TRUE(unparsable);
  EXPECT_FALSE(*unparsable);
  umbra::UrlPatternInit bad_port;
  bad_port.port = "port";
  auto bad = site->test(bad_port);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(*bad);
}

// A pattern with catastrophic backtracking gives up with an error instead of
// running for ever; the parsed-URL test counts it as no match.
TEST(UrlPatternErrors, CatastrophicBacktrackingIsBounded) {
  auto pattern = umbra::UrlPattern::create("https://zintu.gg/((?:a+)+)");
  ASSERT_TRUE(pattern) << pattern.error().message;
  const std::string url = "https://zintu.gg/" + std::string(40, 'a') + "!";
  auto tested = pattern->test(url);
  ASSERT_FALSE(tested) << "matched to the end";
  EXPECT_NE(tested.error().message.find("limit"), std::string::npos) << tested.error().message;
  auto parsed = umbra::parse_url(url);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(pattern->test(*parsed));
}

// Long hostile pattern strings are handled in one pass: they give a value (here an
// error) instead of a deep recursion or a scan per character.
TEST(UrlPatternErrors, LongHostilePatterns) {
  const auto repeat = [](std::string_view chunk, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += chunk;
    return out;
  };
  const std::string inputs[] = {
      "https://zintu.gg/(a" + repeat("(?a", 50000),            // unterminated nested regexp
      "https://zintu.gg/(a" + repeat("(?<", 50000) + ">)",     // group names never closed
      "https://zintu.gg/(" + repeat("(?:", 50000) + "a" + repeat(")", 50000) + ")",  // deep nesting
      "https://zintu.gg/([" + repeat("[", 50000) + "])",       // deep class nesting
      "https://zintu.gg/" + repeat("{", 50000),                // unclosed groups
      repeat("(a:", 50000),                                     // lenient scan of a constructor string
  };
  for (const auto& input : inputs) {
    auto pattern = umbra::UrlPattern::create(input);
    EXPECT_FALSE(pattern) << input.substr(0, 40);
  }
}

}  // namespace
