// The URL API's getters on the forms the client relies on, and parse_url's entry points.
#include <gtest/gtest.h>

#include "umbra/url.hpp"

namespace {

struct GetterCase {
  const char* input;
  const char* base;  // nullptr: none
  const char* href;
  const char* origin;
  const char* protocol;
  const char* username;
  const char* password;
  const char* host;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
};

class UrlGetters : public ::testing::TestWithParam<GetterCase> {};

TEST_P(UrlGetters, GiveTheExactForms) {
  const GetterCase& c = GetParam();
  auto url = c.base ? umbra::parse_url(c.input, std::string_view(c.base)) : umbra::parse_url(c.input);
  ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->origin(), c.origin);
  EXPECT_EQ(url->protocol(), c.protocol);
  EXPECT_EQ(url->username(), c.username);
  EXPECT_EQ(url->password(), c.password);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->hostname(), c.hostname);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->pathname(), c.pathname);
  EXPECT_EQ(url->search(), c.search);
  EXPECT_EQ(url->hash(), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UrlGetters,
    ::testing::Values(
        // Capitals in scheme and host are lowered; an empty path becomes "/".
        GetterCase{"HTTPS://ZINTU.GG", nullptr, "https://zintu.gg/", "https://zintu.gg", "https:", "", "", "zintu.gg",
                   "zintu.gg", "", "/", "", ""},
        // A trailing dot is kept: it is another host.
        GetterCase{"https://Zintu.GG./play", nullptr, "https://zintu.gg./play", "https://zintu.gg.", "https:", "", "",
                   "zintu.gg.", "zintu.gg.", "", "/play", "", ""},
        // The default port disappears, another stays; credentials are kept.
        GetterCase{"https://user:pa%20ss@zintu.gg:443/a?b#c", nullptr, "https://user:pa%20ss@zintu.gg/a?b#c",
                   "https://zintu.gg", "https:", "user", "pa%20ss", "zintu.gg", "zintu.gg", "", "/a", "?b", "#c"},
        GetterCase{"http://www.zintu.gg:8080", nullptr, "http://www.zintu.gg:8080/", "http://www.zintu.gg:8080", "http:",
                   "", "", "www.zintu.gg:8080", "www.zintu.gg", "8080", "/", "", ""},
        // An empty query or fragment reads as "" but stays in href.
        GetterCase{"https://zintu.gg/?#", nullptr, "https://zintu.gg/?#", "https://zintu.gg", "https:", "", "",
                   "zintu.gg", "zintu.gg", "", "/", "", ""},
        // The shell's own scheme is not special: its host is opaque and its origin null.
        GetterCase{"umbra://localhost/index.html", nullptr, "umbra://localhost/index.html", "null", "umbra:", "", "",
                   "localhost", "localhost", "", "/index.html", "", ""},
        // Opaque paths: about:blank, data: and mailto: addresses.
        GetterCase{"about:blank", nullptr, "about:blank", "null", "about:", "", "", "", "", "", "blank", "", ""},
        GetterCase{"data:text/html,<b>hi</b>", nullptr, "data:text/html,<b>hi</b>", "null", "data:", "", "", "", "",
                   "", "text/html,<b>hi</b>", "", ""},
        GetterCase{"mailto:Someone@Example.com?subject=Hi", nullptr, "mailto:Someone@Example.com?subject=Hi", "null",
                   "mailto:", "", "", "", "", "", "Someone@Example.com", "?subject=Hi", ""},
        // blob: takes the origin of the http(s) URL inside it.
        GetterCase{"blob:https://zintu.gg/0f1e", nullptr, "blob:https://zintu.gg/0f1e", "https://zintu.gg", "blob:", "",
                   "", "", "", "", "https://zintu.gg/0f1e", "", ""},
        // file: URLs have an empty host and an opaque origin.
        GetterCase{"file:///C|/games/z.txt", nullptr, "file:///C:/games/z.txt", "null", "file:", "", "", "", "", "",
                   "/C:/games/z.txt", "", ""},
        // Relative references against a string base.
        GetterCase{"../shop?x=1", "https://zintu.gg/play/room/", "https://zintu.gg/play/shop?x=1", "https://zintu.gg",
                   "https:", "", "", "zintu.gg", "zintu.gg", "", "/play/shop", "?x=1", ""},
        GetterCase{"//www.zintu.gg", "https://zintu.gg/a", "https://www.zintu.gg/", "https://www.zintu.gg", "https:", "",
                   "", "www.zintu.gg", "www.zintu.gg", "", "/", "", ""},
        GetterCase{"#top", "https://zintu.gg/a?q", "https://zintu.gg/a?q#top", "https://zintu.gg", "https:", "", "",
                   "zintu.gg", "zintu.gg", "", "/a", "?q", "#top"},
        // Backslashes count as slashes in special URLs; dot segments go, in %2e forms too.
        GetterCase{"https:\\\\zintu.gg\\a\\.\\%2E%2e\\b", nullptr, "https://zintu.gg/b", "https://zintu.gg", "https:",
                   "", "", "zintu.gg", "zintu.gg", "", "/b", "", ""},
        // Tabs and newlines vanish anywhere, spaces and controls only at the ends.
        GetterCase{" \t https://zin\ntu.gg/a b\r\n ", nullptr, "https://zintu.gg/a%20b", "https://zintu.gg", "https:",
                   "", "", "zintu.gg", "zintu.gg", "", "/a%20b", "", ""}));

TEST(ParseUrl, RejectsWhatIsNoAbsoluteUrl) {
  for (const char* input : {"", "zintu.gg", "/relative/path", "?q", "https://", "https://zintu.gg:65536/",
                            "http://[::1/", "https://a b.gg/", "https://@/"}) {
    EXPECT_FALSE(umbra::parse_url(input).has_value()) << input;
  }
}

TEST(ParseUrl, StringBaseThatDoesNotParseIsAnError) {
  auto url = umbra::parse_url("a", std::string_view("not a url"));
  ASSERT_FALSE(url.has_value());
  EXPECT_NE(url.error().message.find("base"), std::string::npos);
  // An absolute input still needs a valid base when one is given as text.
  EXPECT_FALSE(umbra::parse_url("https://zintu.gg/", std::string_view("::")).has_value());
}

TEST(ParseUrl, UrlBaseAndStringBaseAgree) {
  auto base = umbra::parse_url("https://zintu.gg/a/b?c#d");
  ASSERT_TRUE(base.has_value());
  for (const char* input : {"", "x", "../y", "?q", "#f", "//h/p", "https:rel", "/abs"}) {
    auto with_url = umbra::parse_url(input, &*base);
    auto with_text = umbra::parse_url(input, std::string_view("https://zintu.gg/a/b?c#d"));
    ASSERT_TRUE(with_url.has_value() && with_text.has_value()) << input;
    EXPECT_EQ(with_url->href(), with_text->href()) << input;
  }
  auto empty = umbra::parse_url("", &*base);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->href(), "https://zintu.gg/a/b?c");  // the fragment is not inherited
}

TEST(ParseUrl, SchemeHelpers) {
  for (const char* s : {"http", "https", "ws", "wss", "ftp", "file"}) EXPECT_TRUE(umbra::is_special_scheme(s)) << s;
  for (const char* s : {"", "HTTP", "umbra", "blob", "data", "httpss"}) EXPECT_FALSE(umbra::is_special_scheme(s)) << s;
  EXPECT_EQ(umbra::default_port("http"), 80);
  EXPECT_EQ(umbra::default_port("ws"), 80);
  EXPECT_EQ(umbra::default_port("https"), 443);
  EXPECT_EQ(umbra::default_port("wss"), 443);
  EXPECT_EQ(umbra::default_port("ftp"), 21);
  EXPECT_EQ(umbra::default_port("file"), std::nullopt);
  EXPECT_EQ(umbra::default_port("umbra"), std::nullopt);
}

}  // namespace
