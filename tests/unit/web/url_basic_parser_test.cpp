// The basic parser with a state override (as the URL-pattern engine uses it) and the
// percent-encoding helpers.
#include <gtest/gtest.h>

#include "../../../umbra/src/url/basic_parser.hpp"
#include "umbra/url.hpp"

namespace {

using umbra::UrlRecord;
using umbra::url::basic_parse;
using umbra::url::State;

UrlRecord record_of(const char* input) {
  auto url = umbra::parse_url(input);
  EXPECT_TRUE(url.has_value()) << input;
  return url ? url->record() : UrlRecord{};
}

TEST(StateOverride, Scheme) {
  struct Case {
    const char* url;
    const char* input;
    const char* href;  // nullptr: failure
  } cases[] = {
      {"https://zintu.gg:8080/", "http:", "http://zintu.gg:8080/"},
      {"https://zintu.gg:80/", "http:", "http://zintu.gg/"},  // now the default port
      {"https://zintu.gg/", "umbra:", "https://zintu.gg/"},   // special to non-special: unchanged
      {"umbra://x/", "https:", "umbra://x/"},                 // and back: unchanged
      {"https://u@zintu.gg/", "file:", "https://u@zintu.gg/"},
      {"https://zintu.gg/", "WSS:", "wss://zintu.gg/"},
      {"https://zintu.gg/", "1http:", nullptr},
      {"https://zintu.gg/", "ht tp:", nullptr},
  };
  for (const auto& c : cases) {
    UrlRecord url = record_of(c.url);
    auto r = basic_parse(c.input, nullptr, url, State::SchemeStart);
    if (!c.href) {
      EXPECT_FALSE(r.has_value()) << c.input;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.input;
    EXPECT_EQ(umbra::url::serialize_url(url), c.href) << c.url << " + " << c.input;
  }
}

TEST(StateOverride, HostnamePortAndPath) {
  UrlRecord url = record_of("https://zintu.gg/");
  ASSERT_TRUE(basic_parse("WWW.Zintu.GG", nullptr, url, State::Hostname));
  EXPECT_EQ(url.host, "www.zintu.gg");
  EXPECT_FALSE(basic_parse("a:1", nullptr, url, State::Hostname));  // no port in a hostname
  ASSERT_TRUE(basic_parse("a:1", nullptr, url, State::Host));
  EXPECT_EQ(url.host, "a");
  EXPECT_EQ(url.port, 1);
  EXPECT_FALSE(basic_parse("", nullptr, url, State::Host));  // special URLs need a host

  ASSERT_TRUE(basic_parse("443", nullptr, url, State::Port));
  EXPECT_EQ(url.port, std::nullopt);  // the default port
  ASSERT_TRUE(basic_parse("8080abc", nullptr, url, State::Port));
  EXPECT_EQ(url.port, 8080);
  EXPECT_FALSE(basic_parse("65536", nullptr, url, State::Port));
  EXPECT_FALSE(basic_parse("x", nullptr, url, State::Port));

  url.path.clear();
  ASSERT_TRUE(basic_parse("/a b/../c?#", nullptr, url, State::PathStart));
  EXPECT_EQ(umbra::url::serialize_path(url), "/c%3F%23");

  UrlRecord opaque = record_of("data:x");
  opaque.path.assign(1, "");
  ASSERT_TRUE(basic_parse("a b?c", nullptr, opaque, State::OpaquePath));
  EXPECT_EQ(opaque.path[0], "a b");  // "?" ends the opaque path
}

TEST(StateOverride, QueryAndFragmentKeepTheirSeparators) {
  UrlRecord url = record_of("https://zintu.gg/");
  url.query.emplace();
  ASSERT_TRUE(basic_parse("a=1 '#x", nullptr, url, State::Query));
  EXPECT_EQ(url.query, "a=1%20%27%23x");
  url.fragment.emplace();
  ASSERT_TRUE(basic_parse("top `#", nullptr, url, State::Fragment));
  EXPECT_EQ(url.fragment, "top%20%60#");
  UrlRecord plain = record_of("umbra://x/");
  plain.query.emplace();
  ASSERT_TRUE(basic_parse("'", nullptr, plain, State::Query));
  EXPECT_EQ(plain.query, "'");  // only special URLs encode the apostrophe
}

TEST(StateOverride, InputIsNotStrippedButTabsAndNewlinesGo) {
  UrlRecord url = record_of("umbra://x/");
  url.path.clear();
  ASSERT_TRUE(basic_parse(" a\tb\n ", nullptr, url, State::PathStart));
  EXPECT_EQ(umbra::url::serialize_path(url), "/%20ab%20");
}

TEST(PercentEncoding, SetsDifferWhereTheyShould) {
  using umbra::url::EncodeSet;
  using umbra::url::percent_encode;
  const std::string all = " \"#$%&'+,/:;<=>?@[\\]^`{|}~\x7F\x01";
  EXPECT_EQ(percent_encode(all, EncodeSet::C0Control), " \"#$%&'+,/:;<=>?@[\\]^`{|}~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::Fragment), "%20%22#$%&'+,/:;%3C=%3E?@[\\]^%60{|}~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::Query), "%20%22%23$%&'+,/:;%3C=%3E?@[\\]^`{|}~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::SpecialQuery), "%20%22%23$%&%27+,/:;%3C=%3E?@[\\]^`{|}~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::Path), "%20%22%23$%&'+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::Userinfo),
            "%20%22%23$%&'+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::Component),
            "%20%22%23%24%25%26'%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%7F%01");
  EXPECT_EQ(percent_encode(all, EncodeSet::ApplicationXWwwFormUrlencoded),
            "%20%22%23%24%25%26%27%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%7F%01");
  EXPECT_EQ(percent_encode("\xC3\xA9\xFF", EncodeSet::C0Control), "%C3%A9%EF%BF%BD");
}

TEST(PercentEncoding, DecodeLeavesBadEscapesAlone) {
  using umbra::url::percent_decode;
  EXPECT_EQ(percent_decode("%41%4a%4A"), "AJJ");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%4g"), "%zz%4g");
  EXPECT_EQ(percent_decode("%00%ff"), std::string("\0\xFF", 2));
}

TEST(Credentials, SettersEncodeWithTheUserinfoSet) {
  UrlRecord url = record_of("https://zintu.gg/");
  umbra::url::set_username(url, "a b:c");
  umbra::url::set_password(url, "p@ss");
  EXPECT_EQ(umbra::url::serialize_url(url), "https://a%20b%3Ac:p%40ss@zintu.gg/");
  EXPECT_TRUE(umbra::url::includes_credentials(url));
  EXPECT_FALSE(umbra::url::cannot_have_username_password_port(url));
  EXPECT_TRUE(umbra::url::cannot_have_username_password_port(record_of("file:///x")));
  EXPECT_TRUE(umbra::url::cannot_have_username_password_port(record_of("sc:x")));
}

}  // namespace

namespace {

// States that need a base, or a record shaped for them, answer an error (or do
// nothing harmful) when the caller gets it wrong.
TEST(StateOverride, MisuseGivesValuesNotCrashes) {
  for (const State state : {State::Relative, State::RelativeSlash, State::NoScheme, State::SpecialRelativeOrAuthority}) {
    UrlRecord url;
    EXPECT_FALSE(basic_parse("x", nullptr, url, state));
  }
  UrlRecord no_path;
  ASSERT_TRUE(basic_parse("a b", nullptr, no_path, State::OpaquePath));
  EXPECT_EQ(no_path.path, std::vector<std::string>{"a b"});
}

}  // namespace
