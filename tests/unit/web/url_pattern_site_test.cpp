// The site pattern the client relies on: "https://zintu.gg/*" from a constructor
// string, matched against parsed URLs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace {

TEST(UrlPatternSite, ConstructorStringComponents) {
  auto pattern = umbra::UrlPattern::create("https://zintu.gg/*");
  ASSERT_TRUE(pattern) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->username(), "*");
  EXPECT_EQ(pattern->password(), "*");
  EXPECT_EQ(pattern->hostname(), "zintu.gg");
  EXPECT_EQ(pattern->port(), "");  // no port written: the default port only
  EXPECT_EQ(pattern->pathname(), "/*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
  EXPECT_FALSE(pattern->has_regexp_groups());
}

struct SiteCase {
  std::string_view url;
  bool matches;
};

class UrlPatternSiteMatch : public testing::TestWithParam<SiteCase> {};

TEST_P(UrlPatternSiteMatch, ParsedUrl) {
  static const auto pattern = umbra::UrlPattern::create("https://zintu.gg/*");
  ASSERT_TRUE(pattern) << pattern.error().message;
  const auto& c = GetParam();
  auto url = umbra::parse_url(c.url);
  ASSERT_TRUE(url) << c.url << ": " << url.error().message;
  EXPECT_EQ(pattern->test(*url), c.matches) << c.url;
  // The string form gives the same answer as the parsed form.
  auto by_string = pattern->test(c.url);
  ASSERT_TRUE(by_string) << by_string.error().message;
  EXPECT_EQ(*by_string, c.matches) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlPatternSiteMatch,
    testing::Values(
        // The site itself, any path, query or fragment, with or without credentials.
        SiteCase{"https://zintu.gg/", true}, SiteCase{"https://zintu.gg", true},
        SiteCase{"https://zintu.gg/play", true}, SiteCase{"https://zintu.gg/play/room/7?x=1#y", true},
        SiteCase{"https://zintu.gg/?", true}, SiteCase{"https://zintu.gg/#", true},
        SiteCase{"https://user:pw@zintu.gg/", true}, SiteCase{"HTTPS://ZINTU.GG/Play", true},
        SiteCase{"https://zintu.gg./", false},
        // The default port is no port; any other port is another origin.
        SiteCase{"https://zintu.gg:443/play", true}, SiteCase{"https://zintu.gg:8443/", false},
        SiteCase{"https://zintu.gg:80/", false},
        // Other schemes and hosts.
        SiteCase{"http://zintu.gg/", false}, SiteCase{"wss://zintu.gg/", false},
        SiteCase{"https://www.zintu.gg/", false}, SiteCase{"https://play.zintu.gg/", false},
        SiteCase{"https://zintu.gg.evil.example/", false},
        SiteCase{"https://evilzintu.gg/", false}, SiteCase{"https://zintu.game/", false},
        SiteCase{"https://example.com/https://zintu.gg/", false}));

// The second origin and a wildcard subdomain pattern, as the grant uses them.
TEST(UrlPatternSite, SubdomainAndPortPatterns) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  };
  const Case cases[] = {
      {"https://www.zintu.gg/*", "https://www.zintu.gg/a", true},
      {"https://www.zintu.gg/*", "https://zintu.gg/a", false},
      {"https://*.zintu.gg/*", "https://www.zintu.gg/a", true},
      {"https://*.zintu.gg/*", "https://a.b.zintu.gg/", true},
      {"https://*.zintu.gg/*", "https://zintu.gg/", false},
      {"https://{*.}?zintu.gg/*", "https://zintu.gg/", true},
      {"https://zintu.gg:*/*", "https://zintu.gg:8443/", true},
      {"https://zintu.gg/play/:room", "https://zintu.gg/play/7", true},
      {"https://zintu.gg/play/:room", "https://zintu.gg/play/7/x", false},
  };
  for (const auto& c : cases) {
    auto pattern = umbra::UrlPattern::create(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    auto url = umbra::parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->test(*url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPatternSite, ExecReportsGroups) {
  auto pattern = umbra::UrlPattern::create("https://:sub.zintu.gg/play/:room(\\d+)?");
  ASSERT_TRUE(pattern) << pattern.error().message;
  EXPECT_TRUE(pattern->has_regexp_groups());
  auto result = pattern->exec("https://www.zintu.gg/play/42?x=1");
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->has_value());
  const auto& r = **result;
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(r.inputs[0]), "https://www.zintu.gg/play/42?x=1");
  EXPECT_EQ(r.hostname.input, "www.zintu.gg");
  ASSERT_EQ(r.hostname.groups.size(), 1u);
  EXPECT_EQ(r.hostname.groups[0].first, "sub");
  EXPECT_EQ(r.hostname.groups[0].second, "www");
  ASSERT_EQ(r.pathname.groups.size(), 1u);
  EXPECT_EQ(r.pathname.groups[0].second, "42");
  EXPECT_EQ(r.search.input, "x=1");

  // The optional group that took no part is reported as absent, not as "".
  auto without_room = pattern->exec("https://www.zintu.gg/play");
  ASSERT_TRUE(without_room && without_room->has_value());
  ASSERT_EQ((*without_room)->pathname.groups.size(), 1u);
  EXPECT_EQ((*without_room)->pathname.groups[0].second, std::nullopt);

  auto other = pattern->exec("https://www.zintu.gg/play/x");
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_FALSE(other->has_value());
}

// Plain text and wildcard components are matched without a regular expression; exec()
// still reports the wildcard groups a regular expression would give, for the whole
// site pattern and for a fixed text followed by a wildcard.
TEST(UrlPatternSite, ExecGroupsOfPlainAndWildcardComponents) {
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  auto pattern = umbra::UrlPattern::create("https://zintu.gg/play/*");
  ASSERT_TRUE(pattern) << pattern.error().message;
  auto result = pattern->exec("https://me@zintu.gg/play/room/7?x=1#lobby");
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->has_value());
  const auto& r = **result;
  EXPECT_EQ(r.protocol.groups, Groups{});
  EXPECT_EQ(r.username.groups, (Groups{{"0", "me"}}));
  EXPECT_EQ(r.password.groups, (Groups{{"0", ""}}));
  EXPECT_EQ(r.hostname.groups, Groups{});
  EXPECT_EQ(r.port.groups, Groups{});
  EXPECT_EQ(r.pathname.groups, (Groups{{"0", "room/7"}}));
  EXPECT_EQ(r.search.groups, (Groups{{"0", "x=1"}}));
  EXPECT_EQ(r.hash.groups, (Groups{{"0", "lobby"}}));

  for (const char* other : {"https://zintu.gg/pla", "https://zintu.gg/other/play/x",
                            "https://zintu.gg:8443/play/x", "http://zintu.gg/play/x"}) {
    auto no = pattern->exec(other);
    ASSERT_TRUE(no) << no.error().message;
    EXPECT_FALSE(no->has_value()) << other;
  }
}

}  // namespace
