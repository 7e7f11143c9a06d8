// Hosts as the parser writes them: lower case, international names in ASCII, IP
// addresses in their canonical text, opaque hosts of other schemes.
#include <gtest/gtest.h>

#include "../../../umbra/src/url/basic_parser.hpp"
#include "umbra/url.hpp"

namespace {

struct HostCase {
  const char* input;
  const char* hostname;  // nullptr: the URL must not parse
};

class SpecialHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(SpecialHost, IsWrittenCanonically) {
  const auto& c = GetParam();
  auto url = umbra::parse_url(std::string("https://") + c.input + "/");
  if (!c.hostname) {
    EXPECT_FALSE(url.has_value()) << c.input << " gave " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
  EXPECT_EQ(url->hostname(), c.hostname) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Domains, SpecialHost,
    ::testing::Values(HostCase{"ZINTU.GG", "zintu.gg"}, HostCase{"zintu.gg.", "zintu.gg."},
                      HostCase{"WWW.Zintu.Gg..", "www.zintu.gg.."},
                      // Percent-encoded bytes are decoded before the domain is processed.
                      HostCase{"zin%74u.gg", "zintu.gg"}, HostCase{"%7a%49%6eTU.gg", "zintu.gg"},
                      // International names: mapped, normalised, Punycode.
                      HostCase{"Bücher.example", "xn--bcher-kva.example"}, HostCase{"ＺＩＮＴＵ．ＧＧ", "zintu.gg"},
                      HostCase{"faß.de", "xn--fa-hia.de"}, HostCase{"☕.gg", "xn--53h.gg"},
                      HostCase{"例え。テスト", "xn--r8jz45g.xn--zckzah"},
                      // Forbidden domain code points, and international names UTS 46 refuses.
                      HostCase{"zin%tu.gg", nullptr}, HostCase{"zin%00tu.gg", nullptr}, HostCase{"a<b", nullptr},
                      HostCase{"a^b", nullptr}, HostCase{"a|b", nullptr}, HostCase{"%", nullptr},
                      HostCase{"xn--a.ß", nullptr}, HostCase{"a\xE2\x80\x8D" "b.gg", nullptr},
                      HostCase{"\xEF\xBF\xBD.gg", nullptr},
                      // Once a label is right-to-left, every label keeps the bidi rule.
                      HostCase{"a1.\xD8\xA7", "a1.xn--mgb"}, HostCase{"1a.\xD8\xA7", nullptr},
                      HostCase{"a-.\xD8\xA7", nullptr}, HostCase{"\xD8\xA7" "1.gg", "xn--1-ymc.gg"},
                      HostCase{"\xD8\xA7.1gg", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Ipv4, SpecialHost,
    ::testing::Values(HostCase{"127.0.0.1", "127.0.0.1"}, HostCase{"0x7f.0.0.1", "127.0.0.1"},
                      HostCase{"0177.0.0.01", "127.0.0.1"}, HostCase{"0X7F.1", "127.0.0.1"},
                      HostCase{"2130706433", "127.0.0.1"}, HostCase{"127.1", "127.0.0.1"},
                      HostCase{"127.0.1", "127.0.0.1"}, HostCase{"1.2.3.4.", "1.2.3.4"},
                      HostCase{"0x", "0.0.0.0"}, HostCase{"0xffffffff", "255.255.255.255"},
                      HostCase{"4294967296", nullptr}, HostCase{"256.0.0.1", nullptr},
                      HostCase{"1.2.3.256", nullptr}, HostCase{"1.2.65536", nullptr}, HostCase{"1.2.3.4.5", nullptr},
                      HostCase{"09.1.1.1", nullptr}, HostCase{"0x1g.1.1.1", nullptr},
                      HostCase{"99999999999999999999999999", nullptr}, HostCase{"1.2.3.0x100000000", nullptr},
                      // Not a number at the end: a domain.
                      HostCase{"1.2.3.a", "1.2.3.a"}, HostCase{"0x.g", "0x.g"}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, SpecialHost,
    ::testing::Values(HostCase{"[::1]", "[::1]"}, HostCase{"[0:0:0:0:0:0:0:1]", "[::1]"},
                      HostCase{"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},  // the longer zero run wins
                      HostCase{"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},  // the first of equal runs
                      HostCase{"[1:0:2:0:3:0:4:0]", "[1:0:2:0:3:0:4:0]"},  // single zeros stay
                      HostCase{"[ABCD::EF]", "[abcd::ef]"}, HostCase{"[::ffff:127.0.0.1]", "[::ffff:7f00:1]"},
                      HostCase{"[::]", "[::]"}, HostCase{"[1::]", "[1::]"},
                      HostCase{"[::1:2:3:4:5:6:7]", "[0:1:2:3:4:5:6:7]"},
                      HostCase{"[1:2:3:4:5:6:7:8:9]", nullptr}, HostCase{"[1::2::3]", nullptr},
                      HostCase{"[:1]", nullptr}, HostCase{"[1:]", nullptr}, HostCase{"[12345::]", nullptr},
                      HostCase{"[::1.2.3]", nullptr}, HostCase{"[::1.2.3.4.5]", nullptr},
                      HostCase{"[::01.2.3.4]", nullptr}, HostCase{"[::256.2.3.4]", nullptr},
                      HostCase{"[1:2:3:4:5:6:7:1.2.3.4]", nullptr}, HostCase{"[::1", nullptr},
                      HostCase{"[::%31]", nullptr}, HostCase{"[]", nullptr}));

TEST(OpaqueHost, KeepsCaseAndEncodesOnlyControlsAndNonAscii) {
  struct Case {
    const char* input;
    const char* hostname;  // nullptr: must not parse
  } cases[] = {
      {"umbra://LocalHost/", "LocalHost"},
      {"sc://ex%41mple/", "ex%41mple"},
      {"sc://\xC3\xA9t\xC3\xA9/", "%C3%A9t%C3%A9"},
      {"sc://a\xFF" "b/", "a%EF%BF%BDb"},  // invalid UTF-8 becomes U+FFFD
      {"sc://[::1]/", "[::1]"},
      {"sc:///p", ""},
      {"sc://a b/", nullptr},
      {"sc://a<b/", nullptr},
      {"sc://a@b@c/", "c"},
  };
  for (const auto& c : cases) {
    auto url = umbra::parse_url(c.input);
    if (!c.hostname) {
      EXPECT_FALSE(url.has_value()) << c.input;
      continue;
    }
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
}

TEST(FileHost, LocalhostBecomesEmptyAndDriveLettersAreNoHost) {
  struct Case {
    const char* input;
    const char* href;
  } cases[] = {
      {"file://LOCALHOST/x", "file:///x"},
      {"file://server/share", "file://server/share"},
      {"file://C:/x", "file:///C:/x"},
      {"file:c|\\x", "file:///c:/x"},
      {"file:///C:/../..", "file:///C:/"},  // a drive letter is never popped
  };
  for (const auto& c : cases) {
    auto url = umbra::parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(DomainToAscii, LaxAndStrict) {
  EXPECT_EQ(umbra::domain_to_ascii("Zintu.GG"), "zintu.gg");
  EXPECT_EQ(umbra::domain_to_ascii("b\xC3\xBC" "cher.de"), "xn--bcher-kva.de");
  // Lax: hyphens anywhere, empty labels and long labels are fine.
  EXPECT_EQ(umbra::domain_to_ascii("-a-.b--c..d"), "-a-.b--c..d");
  EXPECT_EQ(umbra::domain_to_ascii("-\xC3\xBC-"), "xn-----xka");
  EXPECT_EQ(umbra::domain_to_ascii(std::string(100, 'a') + ".gg"), std::string(100, 'a') + ".gg");
  // Strict: hyphens, STD3 ASCII rules and DNS lengths are checked.
  EXPECT_EQ(umbra::domain_to_ascii("Zintu.GG", true), "zintu.gg");
  EXPECT_FALSE(umbra::domain_to_ascii("-a.gg", true).has_value());
  EXPECT_FALSE(umbra::domain_to_ascii("ab--c.gg", true).has_value());
  EXPECT_FALSE(umbra::domain_to_ascii("a..gg", true).has_value());
  EXPECT_FALSE(umbra::domain_to_ascii(std::string(64, 'a') + ".gg", true).has_value());
  EXPECT_FALSE(umbra::domain_to_ascii("a_b.gg", true).has_value());
  // Forbidden domain code points fail in both modes; so does an empty result.
  EXPECT_FALSE(umbra::domain_to_ascii("a%b").has_value());
  EXPECT_FALSE(umbra::domain_to_ascii("\xC2\xAD").has_value());  // only an ignored code point
  // Invalid UTF-8 is U+FFFD, which UTS 46 disallows.
  EXPECT_FALSE(umbra::domain_to_ascii("a\xC3").has_value());
}

// Where libidn2 alone would answer otherwise, domain to ASCII follows UTS 46.
TEST(DomainToAscii, FollowsUts46WhereLibidn2Differs) {
  struct Case {
    const char* input;
    const char* output;  // nullptr: failure
  } cases[] = {
      {"\xE1\xBA\x9E.gg", "xn--zca.gg"},                  // capital sharp s maps to sharp s
      {"\xE2\x98\x95\xF0\x9F\x92\xA9.gg", "xn--53h4920o.gg"},  // symbols outside IDNA2008
      {"a=\xC3\xA9", "xn--a=-cja"},                         // ASCII punctuation in a non-ASCII label
      {"a_b!\xC3\xA9", "xn--a_b!-epa"},
      {"-\xC3\xA9-", "xn-----bja"},                         // hyphens where CheckHyphens is off
      {"a\xC2\xAD\xC3\xA9", "xn--a-bga"},                  // an ignored code point
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8.gg", "xn--p39a.gg"},  // conjoining jamo compose
      {"=\xC2\xAD\xCC\xB8", "xn--1ch"},                     // "=" and U+0338 compose to U+2260
      {"\xEF\xBD\x98\xEF\xBD\x8E--zca.\xC3\xA9", "xn--zca.xn--9ca"},  // maps to an "xn--" label
      {"xn--te\xC5\xA1la.gg", nullptr},                      // "xn--" with non-ASCII code points
      {"xn--a.\xC3\xA9", nullptr},                           // invalid Punycode beside a non-ASCII label
      {"xn--ls8h.\xC3\xA9", "xn--ls8h.xn--9ca"},
      {"\xE2\x92\x88.gg", nullptr},                          // disallowed
      {"\xE3\x80\xAF" "a.gg", nullptr},                       // begins with a combining mark
      // Marks libidn2 refuses keep their place among other marks.
      {"\xCF\x93\xE0\xA4\xBC\xE3\x80\xAE.gg", "xn--fya69yu93b.gg"},
  };
  for (const auto& c : cases) {
    auto r = umbra::domain_to_ascii(c.input);
    if (!c.output) {
      EXPECT_FALSE(r.has_value()) << c.input << " gave " << *r;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().message;
    EXPECT_EQ(*r, c.output) << c.input;
  }
  // A label whose encoding passes libidn2's 63-byte limit.
  std::string long_label;
  for (int i = 0; i < 70; ++i) long_label += "\xEA\xB0\x80";  // U+AC00
  auto long_result = umbra::domain_to_ascii(long_label);
  ASSERT_TRUE(long_result.has_value()) << long_result.error().message;
  EXPECT_EQ(*long_result, "xn--" + std::string("o39a") + std::string(69, 'a'));
}

TEST(Ipv6Serialiser, CompressesTheFirstLongestZeroRun) {
  using A = std::array<std::uint16_t, 8>;
  EXPECT_EQ(umbra::url::serialize_ipv6(A{0, 0, 0, 0, 0, 0, 0, 0}), "::");
  EXPECT_EQ(umbra::url::serialize_ipv6(A{1, 0, 0, 0, 0, 0, 0, 0}), "1::");
  EXPECT_EQ(umbra::url::serialize_ipv6(A{0, 0, 1, 0, 0, 0, 1, 0}), "0:0:1::1:0");
  EXPECT_EQ(umbra::url::serialize_ipv6(A{0, 0, 1, 0, 0, 1, 0, 0}), "::1:0:0:1:0:0");
  EXPECT_EQ(umbra::url::serialize_ipv6(A{0xffff, 0, 1, 0, 1, 0, 1, 0}), "ffff:0:1:0:1:0:1:0");
}

}  // namespace
