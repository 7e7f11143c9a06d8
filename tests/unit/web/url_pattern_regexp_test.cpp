// Regular expressions written in patterns follow ECMAScript ("v" flag) although
// PCRE2 compiles them: class set operations, escapes, assertions, case folding.
#include <gtest/gtest.h>

#include <string_view>

#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace {

struct RegexpCase {
  std::string_view pathname;  // pattern
  std::string_view input;     // pathname to match
  bool matches;
  bool ignore_case = false;
};

class UrlPatternRegexp : public testing::TestWithParam<RegexpCase> {};

TEST_P(UrlPatternRegexp, Pathname) {
  const auto& c = GetParam();
  umbra::UrlPatternInit init;
  init.pathname = std::string(c.pathname);
  auto pattern = umbra::UrlPattern::create(init, umbra::UrlPatternOptions{c.ignore_case});
  ASSERT_TRUE(pattern) << c.pathname << ": " << pattern.error().message;
  umbra::UrlPatternInit input;
  input.pathname = std::string(c.input);
  auto tested = pattern->test(input);
  ASSERT_TRUE(tested) << tested.error().message;
  EXPECT_EQ(*tested, c.matches) << c.pathname << " vs " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Ecmascript, UrlPatternRegexp,
    testing::Values(
        // Class set operations of the "v" flag.
        RegexpCase{"/([[a-z]--[aeiou]])", "/b", true}, RegexpCase{"/([[a-z]--[aeiou]])", "/e", false},
        RegexpCase{"/([\\d&&[0-4]])", "/3", true}, RegexpCase{"/([\\d&&[0-4]])", "/7", false},
        RegexpCase{"/([^[a-z]--x])", "/x", true}, RegexpCase{"/([^[a-z]--x])", "/b", false},
        RegexpCase{"/([\\p{Lu}--[A]])", "/B", true}, RegexpCase{"/([\\p{Lu}--[A]])", "/A", false},
        RegexpCase{"/([[a-c][x-z]])", "/y", true}, RegexpCase{"/([[a-c][x-z]])", "/m", false},
        // Empty and negated-empty classes.
        RegexpCase{"/(a[]?)", "/a", true}, RegexpCase{"/([^])", "/%", true},
        // Escapes: code points, properties, assertions, back references.
        RegexpCase{"/(\\u0041\\x42\\u{43})", "/ABC", true},
        RegexpCase{"/(\\p{Lu}+)", "/ABC", true}, RegexpCase{"/(\\p{Lu}+)", "/AbC", false},
        RegexpCase{"/(\\p{General_Category=Lu})", "/Q", true},
        RegexpCase{"/(\\P{Lu})", "/q", true},
        RegexpCase{"/(\\d+\\.\\w+)", "/12.ab_9", true},
        RegexpCase{"/((?!admin)[a-z]+)", "/admin", false},
        RegexpCase{"/((?!admin)[a-z]+)", "/play", true},
        RegexpCase{"/((?<=p)lay|play)", "/play", true},
        RegexpCase{"/((?<x>ab)\\k<x>)", "/abab", true}, RegexpCase{"/((?<x>ab)\\k<x>)", "/abba", false},
        RegexpCase{"/(a{2,3})", "/aaa", true}, RegexpCase{"/(a{2,3})", "/aaaa", false},
        // "$" and "^" anchor the whole component; "." is any code point.
        RegexpCase{"/(.+)", "/a/b", true}, RegexpCase{"/(a$)", "/a", true},
        // Case folding only with ignoreCase; it applies to fixed text and regexps.
        RegexpCase{"/play/(room)", "/PLAY/ROOM", false},
        RegexpCase{"/play/(room)", "/PLAY/ROOM", true, true},
        RegexpCase{"/([a-c]+)", "/ABC", true, true},
        RegexpCase{"/Play", "/play", false}, RegexpCase{"/Play", "/play", true, true},
        RegexpCase{"/Play", "/Play", true}));

// "*" stops at ECMAScript line terminators (LF, CR, U+2028, U+2029) like "." does;
// a parsed URL never holds them raw, a hand-built record can.
TEST(UrlPatternRegexp, WildcardStopsAtLineTerminators) {
  auto pattern = umbra::UrlPattern::create("https://zintu.gg/*");
  ASSERT_TRUE(pattern) << pattern.error().message;
  for (std::string_view username : {"a", "", "a\nb", "a\rb", "a\xE2\x80\xA8" "z", "a\xE2\x80\xA9" "z"}) {
    umbra::UrlRecord record;
    record.scheme = "https";
    record.host = "zintu.gg";
    record.path = {""};
    record.username = std::string(username);
    const bool plain = username.find_first_of("\n\r\xE2") == std::string_view::npos;
    EXPECT_EQ(pattern->test(umbra::Url(record)), plain) << "username " << username;
  }
}

// ECMAScript syntax that PCRE2 would accept with another meaning is refused.
TEST(UrlPatternRegexp, PcreOnlySyntaxIsRefused) {
  for (std::string_view pathname :
       {"/((?R))", "/((?|a))", "/((?>a))", "/((?#c))", "/(\\Qa\\E)", "/(\\R)", "/(\\h)",
        "/(\\C)", "/(a{)", "/(a])", "/(\\a)", "/([a&&&b])", "/([\\q{ab}])", "/(a**)",
        "/((?i)a)", "/(\\uD800)", "/([(])"}) {
    umbra::UrlPatternInit init;
    init.pathname = std::string(pathname);
    auto pattern = umbra::UrlPattern::create(init);
    EXPECT_FALSE(pattern) << pathname << " compiled";
  }
}

// Named groups inside a regexp are not reported; only the pattern's groups are.
TEST(UrlPatternRegexp, OnlyPatternGroupsAreReported) {
  umbra::UrlPatternInit init;
  init.pathname = "/:kind((?<inner>a|b))/(c(?<more>d))";
  auto pattern = umbra::UrlPattern::create(init);
  ASSERT_TRUE(pattern) << pattern.error().message;
  umbra::UrlPatternInit input;
  input.pathname = "/b/cd";
  auto result = pattern->exec(input);
  ASSERT_TRUE(result && result->has_value());
  const auto& groups = (*result)->pathname.groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "kind");
  EXPECT_EQ(groups[0].second, "b");
  EXPECT_EQ(groups[1].first, "0");
  EXPECT_EQ(groups[1].second, "cd");
}

}  // namespace
