// The page script's text, the filling of its version placeholder, and the browser
// arguments of window "main".
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "context/constants.hpp"
#include "src/lib/page_script.hpp"
#include "umbra/names.hpp"

namespace {

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FillPlaceholder, ReplacesEveryOccurrenceLeftToRightWithoutOverlap) {
  struct Case {
    const char* text;
    const char* placeholder;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"", "__VERSION__", "2.0.0", ""},
      {"no placeholder", "__VERSION__", "2.0.0", "no placeholder"},
      {"v=\"__VERSION__\";", "__VERSION__", "2.0.0", "v=\"2.0.0\";"},
      {"__VERSION____VERSION__", "__VERSION__", "2.0.0", "2.0.02.0.0"},
      {"__VERSION__VERSION__", "__VERSION__", "2.0.0", "2.0.0VERSION__"},  // no overlap
      {"___VERSION__", "__VERSION__", "2.0.0", "_2.0.0"},
      {"__VERSION_", "__VERSION__", "2.0.0", "__VERSION_"},
      {"__version__", "__VERSION__", "2.0.0", "__version__"},  // case-sensitive
      {"aaa", "aa", "b", "ba"},
      {"x__VERSION__y", "__VERSION__", "__VERSION__", "x__VERSION__y"},  // value not rescanned
      {"x__VERSION__y", "__VERSION__", "", "xy"},
      {"abc", "", "z", "abc"},  // an empty placeholder matches nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zintu::fill_placeholder(c.text, c.placeholder, c.value), c.expected)
        << "text: " << c.text << ", placeholder: " << c.placeholder;
  }
}

TEST(PageScript, FilledScriptDiffersFromTheStoredOneOnlyInTheVersion) {
  const std::string_view stored = zintu::PageScript;
  const std::string filled = zintu::filled_page_script();
  ASSERT_EQ(count(stored, zintu::kVersionPlaceholder), 1u);
  EXPECT_EQ(count(filled, zintu::kVersionPlaceholder), 0u);

  const auto at = stored.find(zintu::kVersionPlaceholder);
  EXPECT_EQ(filled, std::string(stored.substr(0, at)) + "2.0.0" +
                        std::string(stored.substr(at + zintu::kVersionPlaceholder.size())));
  EXPECT_NE(filled.find("version: \"2.0.0\","), std::string::npos);
  // The stored text keeps its placeholder after filling.
  EXPECT_EQ(count(zintu::PageScript, zintu::kVersionPlaceholder), 1u);
}

TEST(PageScript, IsOneInvokedFunctionUsingTheClientsOwnValues) {
  const std::string script(zintu::PageScript);
  EXPECT_TRUE(script.starts_with("(function () {\n"));
  EXPECT_TRUE(script.ends_with("})();\n"));
  EXPECT_EQ(std::count(script.begin(), script.end(), '\r'), 0);

  std::vector<std::string> comments;
  const std::regex comment_line(R"(^\s*//.*$)", std::regex::multiline);
  for (auto it = std::sregex_iterator(script.begin(), script.end(), comment_line);
       it != std::sregex_iterator(); ++it) {
    comments.push_back(it->str());
  }
  EXPECT_EQ(comments.size(), 2u);

  // The origin gate, the outside-address rule and the published runtime name are
  // literals of the script; they must agree with the client's and the shell's values.
  std::string escaped_host(zintu::kGameHost);
  for (std::size_t i = escaped_host.find('.'); i != std::string::npos;
       i = escaped_host.find('.', i + 2)) {
    escaped_host.insert(i, "\\");
  }
  EXPECT_NE(script.find("/^https:\\/\\/(www\\.)?" + escaped_host + "$/.test(location.origin)"),
            std::string::npos);
  EXPECT_NE(script.find("u.hostname === \"" + std::string(zintu::kGameHost) +
                        "\" || u.hostname === \"" + std::string(zintu::kGameHostWww) + "\""),
            std::string::npos);
  EXPECT_NE(script.find("runtime: \"" + std::string(umbra::kRuntimeName) + "\""),
            std::string::npos);
  for (const char* command : {"\"display_hz\"", "\"toggle_fullscreen\"", "\"open_external\""}) {
    EXPECT_NE(script.find(command), std::string::npos) << command;
  }
}

TEST(BrowserArgs, AreTheElevenSwitchesInOrderSeparatedBySingleSpaces) {
  const std::string_view args = zintu::kBrowserArgs;
  EXPECT_EQ(args.size(), 390u);
  const std::vector<std::string_view> expected = {
      "--disable-frame-rate-limit",
      "--disable-gpu-vsync",
      "--ignore-gpu-blocklist",
      "--enable-gpu-rasterization",
      "--enable-zero-copy",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--autoplay-policy=no-user-gesture-required",
      "--force_high_performance_gpu",
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion",
  };
  std::vector<std::string_view> switches;
  std::size_t from = 0;
  while (true) {
    const auto space = args.find(' ', from);
    switches.push_back(args.substr(from, space - from));
    if (space == std::string_view::npos) break;
    from = space + 1;
  }
  // An empty switch would mean a doubled, leading or trailing space.
  EXPECT_EQ(switches, expected);
}

}  // namespace
