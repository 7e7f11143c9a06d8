// The application identifier's one check and the folders named from it.
#include <gtest/gtest.h>

#include <string>

#include "core/app_names.hpp"
#include "fake_platform.hpp"

namespace {

// The length limit is inclusive. Refused are: an empty identifier, dots alone, a leading or
// trailing dot, path separators, NUL, space, ':', '*', control characters, DEL and any non-ASCII
// byte. Reserved device names are refused in any letter case, even before a dot ("NUL.example"),
// but only as exact stems, so "com10" and "console" pass.
TEST(AppIdentifier, OneRuleForEveryFolderAndObjectName) {
  struct Case {
    std::string identifier;
    bool accepted;
  };
  const Case cases[] = {
      {"gg.zintu.client", true},
      {"com.example.my-app_2", true},
      {"a", true},
      {std::string(umbra::kMaxIdentifierLength, 'a'), true},
      {std::string(umbra::kMaxIdentifierLength + 1, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"trailing.", false},
      {"gg/zintu", false},
      {"gg\\zintu", false},
      {std::string("gg\0zintu", 8), false},
      {"gg zintu", false},
      {"gg:zintu", false},
      {"gg*zintu", false},
      {"gg\tzintu", false},
      {"gg.zintu\x7f", false},
      {"gg.z\xc3\xafntu", false},  // not ASCII
      {"con", false},
      {"NUL.example", false},
      {"com1.example", false},
      {"Lpt9", false},
      {"com10.example", true},
      {"console.example", true},
  };
  for (const Case& c : cases) {
    const auto checked = umbra::check_identifier(c.identifier);
    EXPECT_EQ(checked.has_value(), c.accepted) << '"' << c.identifier << '"';
    if (!checked) {
      // Every refusal carries a message.
      EXPECT_FALSE(checked.error().message.empty());
    }
  }
}

// This platform counts its calls in `asked`, which is mutable because user_folder is const. The
// cache folder always fails, which tests passing the platform's error through.
struct FolderPlatform final : zintu_test::FakePlatform {
  umbra::Result<std::filesystem::path> user_folder(umbra::UserFolder which) const override {
    ++asked;
    switch (which) {
      case umbra::UserFolder::Roaming: return std::filesystem::path("/home/u/.config");
      case umbra::UserFolder::LocalData: return std::filesystem::path("/home/u/.local/share");
      case umbra::UserFolder::Cache: return umbra::fail("no cache folder");
    }
    // This is reached only for values outside the three named ones.
    return umbra::fail("unknown folder");
  }
  mutable int asked = 0;
};

// The identifier is appended as the last path element of the platform's folder, and a platform
// error comes back unchanged. The refused identifiers leave `asked` at 0, showing the check runs
// before the platform is asked.
TEST(AppIdentifier, NamesTheApplicationsFolderInsideTheUsersFolder) {
  FolderPlatform platform;
  EXPECT_EQ(umbra::app_folder(platform, umbra::UserFolder::Roaming, "gg.zintu.client").value(),
            "/home/u/.config/gg.zintu.client");
  EXPECT_EQ(umbra::app_folder(platform, umbra::UserFolder::LocalData, "gg.zintu.client").value(),
            "/home/u/.local/share/gg.zintu.client");
  const auto cache = umbra::app_folder(platform, umbra::UserFolder::Cache, "gg.zintu.client");
  ASSERT_FALSE(cache);
  EXPECT_EQ(cache.error().message, "no cache folder");
  // A refused identifier is refused before the platform is asked.
  platform.asked = 0;
  for (const char* identifier : {"..", "gg\\zintu", "/etc"}) {
    EXPECT_FALSE(umbra::app_folder(platform, umbra::UserFolder::Roaming, identifier)) << identifier;
  }
  EXPECT_EQ(platform.asked, 0);
}

}  // namespace
