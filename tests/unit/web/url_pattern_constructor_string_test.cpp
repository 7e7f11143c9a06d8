// The constructor-string parser gives the component patterns as written, before any
// processing: components it never reached stay absent.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "umbra/url_pattern.hpp"

namespace {

using Field = std::optional<std::string_view>;
constexpr Field kAbsent = std::nullopt;

struct SplitCase {
  std::string_view input;
  Field protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPatternConstructorString : public testing::TestWithParam<SplitCase> {};

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

TEST_P(UrlPatternConstructorString, Splits) {
  const auto& c = GetParam();
  auto init = umbra::UrlPattern::parse_constructor_string(c.input);
  ASSERT_TRUE(init) << c.input << ": " << init.error().message;
  EXPECT_EQ(view(init->protocol), c.protocol) << c.input;
  EXPECT_EQ(view(init->username), c.username) << c.input;
  EXPECT_EQ(view(init->password), c.password) << c.input;
  EXPECT_EQ(view(init->hostname), c.hostname) << c.input;
  EXPECT_EQ(view(init->port), c.port) << c.input;
  EXPECT_EQ(view(init->pathname), c.pathname) << c.input;
  EXPECT_EQ(view(init->search), c.search) << c.input;
  EXPECT_EQ(view(init->hash), c.hash) << c.input;
  EXPECT_EQ(init->base_url, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UrlPatternConstructorString,
    testing::Values(
        // The site pattern: a hostname without a port means the default port ("").
        SplitCase{"https://zintu.gg/*", "https", kAbsent, kAbsent, "zintu.gg", "", "/*", kAbsent, kAbsent},
        SplitCase{"https://zintu.gg", "https", kAbsent, kAbsent, "zintu.gg", "", kAbsent, kAbsent, kAbsent},
        // Later components given: the ones between become empty ("/" for a special path).
        SplitCase{"https://zintu.gg#top", "https", kAbsent, kAbsent, "zintu.gg", "", "/", "", "top"},
        SplitCase{"https://u\\:p@*.zintu.gg:8443/a?b#c", "https", "u", "p", "*.zintu.gg", "8443", "/a", "b", "c"},
        // ":p" is a named group, not the password separator.
        SplitCase{"https://u:p@zintu.gg", "https", "u:p", kAbsent, "zintu.gg", "", kAbsent, kAbsent, kAbsent},
        // Pattern syntax is not a separator: named groups, regexps, groups, escapes.
        SplitCase{"https://:sub.zintu.gg:*/:room(\\d+)?", "https", kAbsent, kAbsent, ":sub.zintu.gg", "*", "/:room(\\d+)?", kAbsent, kAbsent},
        SplitCase{"http{s}?://zintu.gg/x{?y}#z", "http{s}?", kAbsent, kAbsent, "zintu.gg", "", "/x{?y}", "", "z"},
        SplitCase{"https://[::1]:8080/", "https", kAbsent, kAbsent, "[::1]", "8080", "/", kAbsent, kAbsent},
        // Non-special schemes: an opaque path right after the protocol. In "data:text"
        // the ":text" is a named group, so no protocol is found.
        SplitCase{"data:,hi", "data", kAbsent, kAbsent, "", "", ",hi", kAbsent, kAbsent},
        SplitCase{"data:text", kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "data:text", kAbsent, kAbsent},
        SplitCase{"umbra://localhost/index.html", "umbra", kAbsent, kAbsent, "localhost", "", "/index.html", kAbsent, kAbsent},
        // Relative patterns: no protocol at all.
        SplitCase{"/play/*", kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "/play/*", kAbsent, kAbsent},
        SplitCase{"?q=1", kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "q=1", kAbsent},
        SplitCase{"#frag", kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "frag"}));

// The protocol is compiled while splitting (it decides whether an authority follows),
// so a malformed protocol pattern fails the split.
TEST(UrlPatternConstructorString, MalformedProtocolIsAnError) {
  for (std::string_view input : {"(https:://zintu.gg", "a(b://zintu.gg", "ht tps://zintu.gg/"}) {
    auto init = umbra::UrlPattern::parse_constructor_string(input);
    EXPECT_FALSE(init) << input;
  }
}

// A relative string pattern is resolved against the base URL given beside it.
TEST(UrlPatternConstructorString, BaseUrl) {
  auto pattern = umbra::UrlPattern::create("../play/*", std::string_view("https://zintu.gg/a/b"));
  ASSERT_TRUE(pattern) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->hostname(), "zintu.gg");
  EXPECT_EQ(pattern->pathname(), "/play/*");
  auto yes = pattern->test("https://zintu.gg/play/7");
  ASSERT_TRUE(yes);
  EXPECT_TRUE(*yes);
  auto relative = pattern->test("/play/7", std::string_view("https://zintu.gg/x"));
  ASSERT_TRUE(relative);
  EXPECT_TRUE(*relative);
}

}  // namespace
