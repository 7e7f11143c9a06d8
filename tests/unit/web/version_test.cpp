// Semantic versions: parse and format.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "umbra/version.hpp"

namespace {

using Ids = std::vector<std::string>;

// One row of the valid table: the text and the fields Version::parse must give for it, pre-release
// and build identifiers in their written order.
struct ValidCase {
  std::string_view text;
  std::uint64_t major, minor, patch;
  Ids pre;
  Ids build;
};

class VersionValid : public testing::TestWithParam<ValidCase> {};

// Each valid text must parse to exactly the expected fields and format back through to_string() to
// the same text, so parsing keeps every identifier as written, leading zeros of build identifiers
// included.
TEST_P(VersionValid, ParsesAndFormatsBack) {
  const auto& c = GetParam();
  auto v = umbra::Version::parse(c.text);
  ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message;
  EXPECT_EQ(v->major, c.major);
  EXPECT_EQ(v->minor, c.minor);
  EXPECT_EQ(v->patch, c.patch);
  EXPECT_EQ(v->pre, c.pre);
  EXPECT_EQ(v->build, c.build);
  EXPECT_EQ(v->to_string(), c.text);
}

// The largest row puts UINT64_MAX in all three numbers, the upper edge that the invalid table
// crosses by one.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionValid,
    testing::Values(
        ValidCase{"2.0.0", 2, 0, 0, {}, {}}, ValidCase{"0.0.0", 0, 0, 0, {}, {}},
        ValidCase{"10.20.30", 10, 20, 30, {}, {}},
        ValidCase{"18446744073709551615.18446744073709551615.18446744073709551615",
                  UINT64_MAX, UINT64_MAX, UINT64_MAX, {}, {}},
        ValidCase{"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
        ValidCase{"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
        ValidCase{"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        ValidCase{"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
        ValidCase{"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
        // Alphanumeric identifiers may begin with "0"; only numeric ones may not.
        ValidCase{"1.0.0-0a.00a", 1, 0, 0, {"0a", "00a"}, {}},
        ValidCase{"1.0.0-99999999999999999999999", 1, 0, 0, {"99999999999999999999999"}, {}},
        ValidCase{"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
        // Build identifiers may have leading zeros.
        ValidCase{"1.0.0+001.0", 1, 0, 0, {}, {"001", "0"}},
        ValidCase{"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
        ValidCase{"1.0.0-rc.1+build-1", 1, 0, 0, {"rc", "1"}, {"build-1"}}));

// Texts that Version::parse must refuse.
class VersionInvalid : public testing::TestWithParam<std::string_view> {};

// The error message must quote the refused text. For the empty text the find always gives 0, so
// that row checks only the refusal.
TEST_P(VersionInvalid, IsAnError) {
  auto v = umbra::Version::parse(GetParam());
  // The streamed message is built only when the assertion fails, that is when v holds a value, so
  // v->to_string() never runs on an error.
  ASSERT_FALSE(v.has_value()) << GetParam() << " parsed as " << v->to_string();
  EXPECT_NE(v.error().message.find(std::string(GetParam())), std::string::npos)
      << v.error().message;
}

// Rows fail for missing or extra parts, surrounding spaces, leading zeros, overflow, empty
// identifiers and characters outside letters, digits and hyphen.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionInvalid,
    testing::Values(
        "", "2", "2.0", "2.0.", "v2.0.0", "V2.0.0", " 2.0.0", "2.0.0 ", "2.0.0\n",
        "02.0.0", "2.00.0", "2.0.00",          // leading zeros
        "18446744073709551616.0.0",            // one past the 64-bit range
        "0.99999999999999999999.0", "0.0.184467440737095516150",
        "2.0.0-", "2.0.0+", "2.0.0-+b", "2.0.0-a..b", "2.0.0-a.", "2.0.0+b..c",
        "2.0.0+b.", "2.0.0-.a",                // empty identifiers
        "2.0.0-01", "2.0.0-rc.01", "2.0.0-00",  // leading zeros in numeric pre-release
        "2.0.0-a_b", "2.0.0+b$", "2.0.0-é", "2.0.0+b+c", "2.0.0.0", "-1.0.0",
        "+1.0.0", "1.-0.0", "1.a.0", "a.b.c"));

// Equality is checked both ways: texts that differ only in build metadata compare unequal, and a
// second parse of the same text compares equal.
TEST(Version, EqualityComparesEveryFieldBuildIncluded) {
  // Build metadata is kept, not dropped, so it takes part in equality.
  auto a = umbra::Version::parse("1.2.3+a");
  auto b = umbra::Version::parse("1.2.3+b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *umbra::Version::parse("1.2.3+a"));
}

}  // namespace
