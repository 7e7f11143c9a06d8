// Glob patterns for window labels.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "umbra/glob.hpp"

namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, WholeLabel) {
  const auto& c = GetParam();
  auto glob = umbra::Glob::compile(c.pattern);
  ASSERT_TRUE(glob.has_value()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.label), c.matches)
      << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  EXPECT_EQ(glob->text(), c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Literal, GlobMatch,
    testing::Values(
        // The whole label, case-sensitively; no prefix, suffix or trimmed match.
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false},
        MatchCase{"main", "MAIN", false}, MatchCase{"main", "main ", false},
        MatchCase{"main", " main", false}, MatchCase{"main", "mai", false},
        MatchCase{"main", "mainx", false}, MatchCase{"main", "xmain", false},
        MatchCase{"main", "", false}, MatchCase{"", "", true}, MatchCase{"", "a", false},
        // "/" and "\" are the same character, both ways round.
        MatchCase{"a/b", "a\\b", true}, MatchCase{"a\\b", "a/b", true},
        MatchCase{"a\\b", "a\\b", true}, MatchCase{"a/b", "a|b", false},
        // Multi-byte characters compare as written.
        MatchCase{"fenêtre", "fenêtre", true}, MatchCase{"fenêtre", "fenetre", false}));

INSTANTIATE_TEST_SUITE_P(
    Wildcards, GlobMatch,
    testing::Values(
        MatchCase{"*", "", true}, MatchCase{"*", "anything at all", true},
        MatchCase{"*", ".hidden/x\\y", true},  // "/", "\" and a leading "." included
        MatchCase{"?", ".", true}, MatchCase{"?", "/", true}, MatchCase{"?", "", false},
        MatchCase{"?", "ab", false},
        MatchCase{"?", "é", true},  // one character, two bytes
        MatchCase{"??", "é", false},
        MatchCase{"main-*", "main-", true}, MatchCase{"main-*", "main-2", true},
        MatchCase{"main-*", "main", false}, MatchCase{"*-main", "a/b-main", true},
        MatchCase{"m*n", "mn", true}, MatchCase{"m*n", "main", true},
        MatchCase{"m*n", "mainx", false},
        // A "*" must retry later positions after a partial match.
        MatchCase{"*ab", "aab", true}, MatchCase{"*aab", "aaab", true},
        MatchCase{"a*b*c", "abbbc", true}, MatchCase{"a*b*c", "acb", false},
        MatchCase{"a*b?d", "abxbcd", true}, MatchCase{"**", "x", true},
        MatchCase{"a**b", "ab", true}, MatchCase{"*/*", "x\\y", true},
        MatchCase{"*.*", ".", true}, MatchCase{"*?", "", false}));

INSTANTIATE_TEST_SUITE_P(
    Classes, GlobMatch,
    testing::Values(
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false},
        MatchCase{"[abc]", "", false}, MatchCase{"[a-c]x", "cx", true},
        MatchCase{"[a-c]x", "Cx", false},
        MatchCase{"[!a-c]", "d", true}, MatchCase{"[!a-c]", "a", false},
        MatchCase{"[^a-c]", "d", true}, MatchCase{"[^a-c]", "b", false},
        MatchCase{"[!a]", "", false},  // a negated class still needs a character
        // "]" first is a member; "-" first or last is a member.
        MatchCase{"[]]", "]", true}, MatchCase{"[!]]", "]", false},
        MatchCase{"[!]]", "a", true}, MatchCase{"[]a]", "a", true},
        MatchCase{"[-a]", "-", true}, MatchCase{"[a-]", "-", true},
        MatchCase{"[a-]", "b", false},
        // Wildcard characters inside a class are plain members.
        MatchCase{"[*?]", "*", true}, MatchCase{"[*?]", "x", false},
        // The separators in classes.
        MatchCase{"[/]", "\\", true}, MatchCase{"[\\]", "/", true},
        MatchCase{"[!/]", "\\", false},
        // Ranges over multi-byte characters.
        MatchCase{"[à-ÿ]", "é", true}, MatchCase{"[à-ÿ]", "e", false},
        MatchCase{"win[0-9][0-9]", "win42", true}, MatchCase{"win[0-9][0-9]", "win4", false}));

TEST(Glob, MalformedPatternsAreCompileErrors) {
  for (std::string_view bad : {"[", "[abc", "main[", "[!", "[^", "[]", "[!]", "a[b-", "[z-a]"}) {
    auto glob = umbra::Glob::compile(bad);
    ASSERT_FALSE(glob.has_value()) << bad;
    EXPECT_NE(glob.error().message.find(std::string(bad)), std::string::npos)
        << glob.error().message;
  }
}

TEST(Glob, InvalidUtf8InLabelIsOneCharacterPerByte) {
  auto one = umbra::Glob::compile("?");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->matches("\xff"));
  EXPECT_FALSE(one->matches("\xc3"  "a"));  // a truncated sequence is two characters
  auto cls = umbra::Glob::compile("[\x01-\x7f]");
  ASSERT_TRUE(cls);
  EXPECT_FALSE(cls->matches("\xff"));
}

TEST(Glob, CopiesMatchIndependently) {
  auto glob = umbra::Glob::compile("ma?n");
  ASSERT_TRUE(glob);
  umbra::Glob copy = *glob;
  glob = umbra::Glob::compile("other");
  ASSERT_TRUE(glob);
  EXPECT_TRUE(copy.matches("main"));
  EXPECT_EQ(copy.text(), "ma?n");
  EXPECT_FALSE(glob->matches("main"));
}

}  // namespace
