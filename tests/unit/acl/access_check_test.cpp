// The access check against the program's grant, and its rules on small grants.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/permissions.hpp"
#include "umbra/access_check.hpp"

namespace {

// Builds the grant from the program's own permission manifests and marks an app manifest present.
// If building the allowed table fails, the table stays empty, and the 96-key assertion below then
// fails.
umbra::CapabilityGrant program_grant() {
  umbra::CapabilityGrant grant;
  auto allowed = zintu::build_allowed_commands(zintu::build_permission_manifests());
  if (allowed) grant.allowed = std::move(*allowed);
  grant.app_manifest_present = true;
  return grant;
}

// The origin the Linux backend serves the shell's pages from.
const umbra::LocalOrigin kLocalOrigin{"umbra", "localhost", std::nullopt};

// Built on the first call and shared by every test here. The function-local static is constructed
// once, and `check` is only called on it through a const reference, so no test's state leaks into
// another's.
const umbra::AccessControl& program_access() {
  static const umbra::AccessControl access(program_grant(), kLocalOrigin);
  return access;
}

// Which grant of a key a page gets: 0 local, 1 the bare host, 2 the www host.
enum class Page { Local, Bare, Www, None };

// A page URL and which origin's grant it should get. A url of nullopt stands for a call with no
// page URL at all.
struct PageCase {
  std::optional<std::string_view> url;
  Page expected;
};

// The rows pin how a page's origin is judged after parsing. The scheme must match exactly, so http
// and wss are refused. The host is compared as the parser writes it, so uppercase matches, while a
// trailing dot or an extra label does not. Any port is accepted on the game site, but a port on
// the local origin makes it no longer local.
const PageCase kPages[] = {
    {"umbra://localhost", Page::Local},
    {"umbra://localhost/index.html", Page::Local},
    // The shell's host name is served by nobody but the user's own servers here.
    {"http://umbra.localhost", Page::None},
    {"https://umbra.localhost", Page::None},
    {"https://umbra.localhost:8080", Page::None},
    {"http://zipc.localhost", Page::None},
    {"umbra://localhost:8080", Page::None},
    {"https://zintu.gg", Page::Bare},
    {"https://zintu.gg/play/room?id=7#lobby", Page::Bare},
    {"https://ZINTU.GG/", Page::Bare},  // hosts compare as the parser writes them
    {"https://zintu.gg:8443/x", Page::Bare},
    {"https://user:pw@zintu.gg/", Page::Bare},
    {"https://zintu.gg./", Page::None},
    {"https://www.zintu.gg", Page::Www},
    {"https://www.zintu.gg/a?b#c", Page::Www},
    {"http://zintu.gg", Page::None},
    {"http://www.zintu.gg/", Page::None},
    {"wss://zintu.gg", Page::None},
    {"https://eu.zintu.gg", Page::None},
    {"https://www.www.zintu.gg", Page::None},
    {"https://challenges.edgeshield.net", Page::None},
    {"https://zintu.gg.example.com", Page::None},
    {"https://notzintu.gg", Page::None},
    {"https://example.com", Page::None},
    {"http://umbra.localhost.example.com", Page::None},
    {"http://other.localhost", Page::None},
    {"ftp://umbra.localhost", Page::None},
    {"umbra://elsewhere", Page::None},
    {"file:///index.html", Page::None},
    {"null", Page::None},  // the Origin of a sandboxed frame
    {"", Page::None},
    {std::nullopt, Page::None},
};

struct CommandCase {
  std::string_view name;
  bool granted;
};

// Command names must match a key exactly. A change of case, a hyphen for an underscore, or a space
// at either end makes the name refused.
const CommandCase kCommands[] = {
    {"display_hz", true},
    {"client_info", true},
    {"toggle_fullscreen", true},
    {"plugin:webview|webview_size", true},
    {"plugin:window|is_fullscreen", true},
    {"plugin:window|current_monitor", true},
    {"plugin:tray|set_icon", true},  // admitted here; no tray owner answers it later
    {"plugin:app|umbra_version", true},
    {"Display_hz", false},
    {"display_hz ", false},
    {" display_hz", false},
    {"display-hz", false},
    {"plugin:window|set_fullscreen", false},
    {"plugin:window|set_focus", false},
    {"plugin:window|unminimize", false},
    {"plugin:app|exit", false},
    {"plugin:webview|print", false},
    {"plugin:opener|open_url", false},
    {"plugin:window-state|save_window_state", false},
    {"plugin:Window|title", false},
    {"", false},
};

struct WindowCase {
  std::string_view label;
  bool is_main;
};

// Only the exact label "main" counts as the main window. A capitalised or space-padded label is
// refused like any other window.
const WindowCase kWindows[] = {{"main", true}, {"Main", false}, {"other", false},
                               {"main ", false}, {"", false}};

// Builds the failure message for the triple loop, so a failing assertion names the page, command
// and window that broke it.
std::string describe(const PageCase& page, const CommandCase& command, const WindowCase& window) {
  return "page " + (page.url ? "\"" + std::string(*page.url) + "\"" : std::string("(none)")) +
         ", command \"" + std::string(command.name) + "\", window \"" +
         std::string(window.label) + "\"";
}

// Every page class against every command and window: only window "main", on a local
// page or either game-site origin, calling a granted key gets through, and then with
// exactly the grant of its origin.
TEST(AccessCheck, ProgramGrantAcrossPagesWindowsAndNames) {
  const std::string_view texts[] = {"", "https://zintu.gg/*", "https://www.zintu.gg/*"};
  for (const auto& page : kPages) {
    for (const auto& command : kCommands) {
      for (const auto& window : kWindows) {
        // The webview label stays "main" throughout, so only the window label decides the window
        // rule in this loop.
        const auto result = program_access().check(command.name, page.url, "main", window.label);
        const bool expected = page.expected != Page::None && command.granted && window.is_main;
        ASSERT_EQ(result.has_value(), expected) << describe(page, command, window);
        if (!expected) {
          // A refused name is echoed into the message. For example, "display-hz" yields "Command
          // display-hz not allowed by ACL", and an empty name yields "Command  not allowed by
          // ACL".
          EXPECT_EQ(result.error().message,
                    "Command " + std::string(command.name) + " not allowed by ACL");
          continue;
        }
        // In the program grant, each key has exactly one grant per origin. A page therefore never
        // matches more than one grant for a key.
        ASSERT_EQ(result->size(), 1u) << describe(page, command, window);
        const auto& origin = result->front().origin.kind;
        if (page.expected == Page::Local) {
          EXPECT_TRUE(std::holds_alternative<umbra::GrantOrigin::Local>(origin));
        } else {
          const auto* remote = std::get_if<umbra::GrantOrigin::Remote>(&origin);
          ASSERT_NE(remote, nullptr);
          EXPECT_EQ(remote->pattern_text, texts[static_cast<int>(page.expected)]);
        }
      }
    }
  }
}

// Every granted key, from each of the three origins, in window "main".
TEST(AccessCheck, EveryGrantedKeyFromEveryGrantedOrigin) {
  const auto grant = program_grant();
  // Pins the number of keys the manifests produce. Adding or removing a permission changes this
  // count and must update it.
  ASSERT_EQ(grant.allowed.size(), 96u);
  for (const auto& [key, grants] : grant.allowed) {
    for (std::string_view page : {"umbra://localhost/index.html", "https://zintu.gg/x",
                                  "https://www.zintu.gg/"}) {
      EXPECT_TRUE(program_access().check(key, page, "main", "main")) << key << " from " << page;
    }
  }
}

TEST(AccessCheck, ParsedUrlAndTextAgree) {
  auto url = umbra::parse_url("https://www.zintu.gg/game");
  ASSERT_TRUE(url);
  // The overload taking a parsed URL must agree with the text form. A null page_url is refused
  // just like a call with no page text.
  const umbra::CallSource source{.page_url = &*url, .webview_label = "main", .window_label = "main"};
  EXPECT_TRUE(program_access().check("display_hz", source));
  const umbra::CallSource no_page{.page_url = nullptr, .webview_label = "main", .window_label = "main"};
  EXPECT_FALSE(program_access().check("display_hz", no_page));
}

TEST(AccessCheck, ChannelDataIsNeverRefused) {
  for (std::optional<std::string_view> page :
       {std::optional<std::string_view>{"https://example.com"}, std::optional<std::string_view>{},
        std::optional<std::string_view>{"umbra://localhost"}}) {
    // The channel-data command is admitted with an empty grant list whatever the page, webview or
    // window. This holds even for an unknown site or no page at all.
    auto result = program_access().check(umbra::kChannelDataCommand, page, "x", "other");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
  }
}

// Local is exactly the origin the backend names: a backend that serves the shell's pages
// on an http host makes that origin local, and nothing else; one that serves none makes
// nothing local.
TEST(AccessCheck, LocalIsExactlyTheBackendsOrigin) {
  // With an http local origin, port 80 still counts as local, because the parser drops the default
  // port. Uppercase still counts too. A different scheme, port or host does not.
  const umbra::AccessControl http(program_grant(),
                                  umbra::LocalOrigin{"http", "umbra.localhost", std::nullopt});
  // An empty LocalOrigin makes no page local. Pages can then only be admitted through the remote
  // grants.
  const umbra::AccessControl none(program_grant(), umbra::LocalOrigin{});
  struct Row {
    std::string_view page;
    bool http_local;
  };
  const Row rows[] = {
      {"http://umbra.localhost", true},
      {"http://umbra.localhost:80/index.html", true},
      {"http://UMBRA.LOCALHOST/", true},
      {"https://umbra.localhost", false},
      {"http://umbra.localhost:8080", false},
      {"http://zipc.localhost", false},
      {"umbra://localhost", false},
      {"https://zintu.gg", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    // The local grant only: the bare-host grant would admit the site's own page.
    auto result = http.check("display_hz", row.page, "main", "main");
    // `front()` is reached only when the check succeeded, because `&&` short-circuits on a
    // refusal.
    EXPECT_EQ(result && std::holds_alternative<umbra::GrantOrigin::Local>(result->front().origin.kind),
              row.http_local);
    auto nothing = none.check("display_hz", row.page, "main", "main");
    EXPECT_FALSE(nothing && std::holds_alternative<umbra::GrantOrigin::Local>(
                                nothing->front().origin.kind));
  }
  // With nothing local, the shell's own page matches none of the program's remote patterns either,
  // so it is refused outright.
  EXPECT_FALSE(none.check("display_hz", "umbra://localhost", "main", "main"));
}

// Small grants for the rules the program's own grant does not exercise.
umbra::CommandGrant local_grant(std::vector<std::string> windows,
                                std::vector<std::string> webviews = {}) {
  // The glob is dereferenced without a check, so every pattern passed in must compile.
  umbra::CommandGrant g;
  g.origin.kind = umbra::GrantOrigin::Local{};
  for (const auto& w : windows) g.window_patterns.push_back(*umbra::Glob::compile(w));
  for (const auto& w : webviews) g.webview_patterns.push_back(*umbra::Glob::compile(w));
  return g;
}

// Keeps the window patterns from local_grant and only swaps the origin for the compiled remote
// pattern. The text must therefore compile too.
umbra::CommandGrant remote_grant(std::string_view text, std::vector<std::string> windows) {
  umbra::CommandGrant g = local_grant(std::move(windows));
  g.origin.kind = *umbra::compile_remote_pattern(text);
  return g;
}

// Without an app manifest, a call from the local origin skips the grant for any command not
// starting with "plugin:". That holds even for commands absent from every table. Remote pages and
// plugin commands still go through the grant and its window patterns.
TEST(AccessCheck, WithoutAppManifestLocalPagesSkipTheGrantForProgramCommands) {
  umbra::CapabilityGrant grant;
  grant.allowed["display_hz"].push_back(remote_grant("https://zintu.gg/*", {"main"}));
  grant.allowed["plugin:window|title"].push_back(local_grant({"main"}));
  grant.app_manifest_present = false;
  const umbra::AccessControl access(std::move(grant), kLocalOrigin);

  struct Row {
    std::string_view command;
    std::string_view page;
    std::string_view window;
    bool admitted;
  };
  const Row rows[] = {
      {"client_info", "umbra://localhost", "other", true},       // in no table at all
      {"display_hz", "umbra://localhost/index.html", "other", true},
      {"display_hz", "http://umbra.localhost", "other", false},  // not the shell's: remote
      {"client_info", "https://zintu.gg", "main", false},        // remote: grant decides
      {"display_hz", "https://zintu.gg", "main", true},
      {"display_hz", "https://zintu.gg", "other", false},
      {"plugin:window|title", "umbra://localhost", "other", false},  // "plugin:" never skips
      {"plugin:window|title", "umbra://localhost", "main", true},
      {"plugin:window|missing", "umbra://localhost", "main", false},
  };
  for (const auto& row : rows) {
    // The webview label "wv" matches no webview pattern, since these grants have none. The window
    // label alone decides among the grants.
    EXPECT_EQ(access.check(row.command, row.page, "wv", row.window).has_value(), row.admitted)
        << row.command << " from " << row.page << " in " << row.window;
  }
}

// One local deny grant refuses the command on the local page in every window, even though its
// window pattern names a window that never exists. It leaves the remote page alone, which still
// gets only its one matching remote grant.
TEST(AccessCheck, DenyRulesLookOnlyAtThePage) {
  umbra::CapabilityGrant grant;
  grant.allowed["display_hz"] = {local_grant({"main"}), remote_grant("https://zintu.gg/*", {"main"})};
  // A local deny grant for a window that does not exist still refuses every window.
  grant.denied["display_hz"] = {local_grant({"nowhere"})};
  grant.app_manifest_present = true;
  const umbra::AccessControl access(std::move(grant), kLocalOrigin);
  EXPECT_FALSE(access.check("display_hz", "umbra://localhost", "main", "main"));
  EXPECT_FALSE(access.check("display_hz", "umbra://localhost", "x", "other"));
  auto remote = access.check("display_hz", "https://zintu.gg/", "main", "main");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->size(), 1u);
  EXPECT_EQ(access.check("display_hz", "umbra://localhost", "main", "main").error().message,
            "Command display_hz not allowed by ACL");
}

// A grant admits when its webview pattern matches, whatever the window. Otherwise its window
// patterns decide. For example, "game-1" in window "other" passes through the first grant, while
// "panel" in "other" matches neither grant. Glob matching is case-sensitive, so "Game-1" matches
// nothing.
TEST(AccessCheck, WebviewPatternsAreTriedBeforeWindowPatterns) {
  umbra::CapabilityGrant grant;
  grant.allowed["client_info"] = {local_grant({"main"}, {"game-*"}), local_grant({"tools"})};
  grant.app_manifest_present = true;
  const umbra::AccessControl access(std::move(grant), kLocalOrigin);
  struct Row {
    std::string_view webview, window;
    std::size_t grants;  // 0: refused
  };
  const Row rows[] = {
      {"game-1", "other", 1}, {"game-1", "main", 1}, {"panel", "main", 1},
      {"panel", "tools", 1},  {"panel", "other", 0}, {"Game-1", "other", 0},
  };
  for (const auto& row : rows) {
    auto result = access.check("client_info", "umbra://localhost", row.webview, row.window);
    EXPECT_EQ(result ? result->size() : 0u, row.grants) << row.webview << " in " << row.window;
  }
}

TEST(AccessCheck, AllMatchingGrantsAreReturnedInListOrder) {
  umbra::CapabilityGrant grant;
  grant.allowed["display_hz"] = {remote_grant("https://zintu.gg/*", {"main"}),
                                 remote_grant("https://zintu.gg/play/*", {"m*"}),
                                 remote_grant("https://www.zintu.gg/*", {"main"})};
  grant.app_manifest_present = true;
  const umbra::AccessControl access(std::move(grant), kLocalOrigin);
  // "/play/1" on the bare host matches the first two patterns, and "m*" covers window "main". The
  // www pattern does not match. Both matches come back in the order they were listed.
  auto result = access.check("display_hz", "https://zintu.gg/play/1", "main", "main");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ(std::get<umbra::GrantOrigin::Remote>((*result)[0].origin.kind).pattern_text,
            "https://zintu.gg/*");
  EXPECT_EQ(std::get<umbra::GrantOrigin::Remote>((*result)[1].origin.kind).pattern_text,
            "https://zintu.gg/play/*");
}

}  // namespace
