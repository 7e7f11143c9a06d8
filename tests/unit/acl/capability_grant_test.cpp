// The capability grant resolved from the manifests, and the resolution's errors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/permissions.hpp"
#include "umbra/acl.hpp"

namespace {

using Table = umbra::ByteOrderedMap<std::vector<umbra::CommandGrant>>;

// A function-local static, so every test in this file shares one set of manifests, built on the
// first call; allowed() below resolves against the same object.
const umbra::PermissionManifests& manifests() {
  static const umbra::PermissionManifests m = zintu::build_permission_manifests();
  return m;
}

// Resolved once from the shared manifests. A failed resolution gives an empty table instead of
// stopping, so a test that only iterates it would see no keys; the first test below asserts the
// resolution itself so that such a failure is reported as one.
const Table& allowed() {
  static const Table t = [] {
    auto r = zintu::build_allowed_commands(manifests());
    return r ? std::move(*r) : Table{};
  }();
  return t;
}

// The 96 keys, written out by owner in their stored order.
std::vector<std::string> expected_keys() {
  // Each pair is an owner prefix and its commands, joined as written, e.g. "plugin:app|" + "name"
  // gives "plugin:app|name". The bare-name owner appears twice because byte order puts
  // "client_info", "display_hz" and "open_external" before "plugin:" ('c', 'd', 'o' < 'p') and
  // "toggle_fullscreen" after it ('t' > 'p'). Counts: 3+8+4+5+22+8+1+12+4+28+1 = 96.
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> groups = {
      {"", {"client_info", "display_hz", "open_external"}},
      {"plugin:app|",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "umbra_version", "version"}},
      {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}},
      {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"plugin:menu|",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"plugin:path|",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"plugin:resources|", {"close"}},
      {"plugin:tray|",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"plugin:webview|",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"plugin:window|",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
      {"", {"toggle_fullscreen"}},
  };
  std::vector<std::string> keys;
  // Keys are pushed in group order, so comparing with this vector checks both which keys exist and
  // their byte order.
  for (const auto& [prefix, commands] : groups) {
    for (auto c : commands) keys.push_back(std::string(prefix) + std::string(c));
  }
  return keys;
}

TEST(CapabilityGrant, KeysComeFromTheResolutionInByteOrder) {
  // Checked directly because allowed() turns a failed resolution into an empty table.
  ASSERT_TRUE(zintu::build_allowed_commands(manifests()));
  std::vector<std::string> keys;
  // Iterating the map yields its stored order, which is then compared in full, not as a set.
  for (const auto& [key, grants] : allowed()) keys.push_back(key);
  EXPECT_EQ(keys, expected_keys());
  ASSERT_EQ(keys.size(), 96u);
  EXPECT_EQ(keys.front(), "client_info");
  EXPECT_EQ(keys.back(), "toggle_fullscreen");

  // The core default set alone: 92 shell commands, none of the program's.
  umbra::Capability core_only = zintu::main_capability();
  // Only the permission list is replaced; every other field of the main capability is kept, so the
  // count reflects the core default set alone.
  core_only.permissions = {"core:default"};
  auto grant = umbra::resolve_capability(manifests(), core_only);
  ASSERT_TRUE(grant) << grant.error().message;
  EXPECT_EQ(grant->allowed.size(), 92u);
  // 92 is 96 minus the four bare-name keys; every command reached through "core:default" belongs
  // to a "core:" manifest, whose keys take the "plugin:" form.
  for (const auto& [key, grants] : grant->allowed) EXPECT_TRUE(key.starts_with("plugin:")) << key;
}

TEST(CapabilityGrant, ThreeSeparatelyCompiledGrantsPerKey) {
  // Raw pointers of every compiled pattern across all keys. If any two grants shared one compiled
  // pattern, the set would end below 192.
  std::set<const umbra::UrlPattern*> url_patterns;
  std::size_t globs = 0;
  for (const auto& [key, grants] : allowed()) {
    SCOPED_TRACE(key);
    // Per key, the local grant comes first, then one remote grant for each pattern text, in the
    // order of texts[].
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<umbra::GrantOrigin::Local>(grants[0].origin.kind));
    const std::string_view texts[] = {"https://zintu.gg/*", "https://www.zintu.gg/*"};
    for (std::size_t i = 1; i < 3; ++i) {
      const auto* remote = std::get_if<umbra::GrantOrigin::Remote>(&grants[i].origin.kind);
      ASSERT_NE(remote, nullptr);
      EXPECT_EQ(remote->pattern_text, texts[i - 1]);
      ASSERT_NE(remote->pattern, nullptr);
      url_patterns.insert(remote->pattern.get());
      // One owner per compiled pattern: nothing is shared between grants.
      EXPECT_EQ(remote->pattern.use_count(), 1);
    }
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.window_patterns.size(), 1u);
      EXPECT_EQ(grant.window_patterns[0].text(), "main");
      EXPECT_TRUE(grant.window_patterns[0].matches("main"));
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
      // Window patterns over all grants: 96 keys × 3 grants × 1 pattern = 288.
      globs += grant.window_patterns.size();
    }
  }
  EXPECT_EQ(globs, 288u);
  // 96 keys × 2 remote grants each = 192 distinct pattern objects.
  EXPECT_EQ(url_patterns.size(), 192u);
}

TEST(CapabilityGrant, RemotePatternsMatchAnyPathOnTheirHostOnly) {
  // Any key would do here, since the previous test shows every key carries the same two pattern
  // texts.
  const auto& grants = allowed().at("display_hz");
  const auto& bare = std::get<umbra::GrantOrigin::Remote>(grants[1].origin.kind).pattern;
  const auto& www = std::get<umbra::GrantOrigin::Remote>(grants[2].origin.kind).pattern;
  EXPECT_EQ(bare->protocol(), "https");
  EXPECT_EQ(bare->hostname(), "zintu.gg");
  EXPECT_EQ(www->hostname(), "www.zintu.gg");
  // Both patterns constrain only protocol and hostname; every other component compiles to the
  // wildcard, so any path, port, credentials, query or fragment on that host matches.
  for (const auto* p : {bare.get(), www.get()}) {
    EXPECT_EQ(p->pathname(), "/*");
    EXPECT_EQ(p->username(), "*");
    EXPECT_EQ(p->password(), "*");
    EXPECT_EQ(p->port(), "*");
    EXPECT_EQ(p->search(), "*");
    EXPECT_EQ(p->hash(), "*");
  }
}

TEST(CapabilityGrant, UngrantedCommandsAreAbsent) {
  // Beside commands left out of the grant or only denied, the list holds near misses of granted
  // keys: wrong case, a missing "plugin:" prefix and the manifest key "core:window" in place of
  // "window". The lookup compares whole keys byte for byte.
  for (std::string_view key :
       {"exit", "plugin:app|exit", "plugin:app|app_hide", "plugin:app|set_app_theme",
        "plugin:app|default_window_icon", "plugin:window|set_fullscreen",
        "plugin:window|set_focus", "plugin:window|unminimize", "plugin:window|toggle_maximize",
        "plugin:window|maximize", "plugin:webview|print", "plugin:webview|create_webview_window",
        "plugin:opener|open_url", "plugin:opener|open_path", "plugin:window-state|filename",
        "plugin:window-state|save_window_state", "plugin:core:window|title", "window|title",
        "plugin:window|Title", "Client_info"}) {
    EXPECT_FALSE(allowed().contains(key)) << key;
  }
}

TEST(CommandKey, FormsTheCallName) {
  struct Row {
    std::string_view manifest, command, key;
  };
  // Traced rule: "__app-acl__" gives the bare command; a "core:X" manifest drops "core:" and gives
  // "plugin:X|command"; any other manifest keeps its key, e.g. "opener" + "open_url" gives
  // "plugin:opener|open_url".
  for (const auto& row : {Row{"__app-acl__", "client_info", "client_info"},
                          Row{"core:path", "resolve", "plugin:path|resolve"},
                          Row{"core:window", "current_monitor", "plugin:window|current_monitor"},
                          Row{"opener", "open_url", "plugin:opener|open_url"},
                          Row{"window-state", "filename", "plugin:window-state|filename"}}) {
    EXPECT_EQ(umbra::command_key(row.manifest, row.command), row.key);
  }
}

TEST(RemotePattern, TheTextIsAdjustedBeforeCompiling) {
  struct Row {
    std::string_view text;
    std::string_view pathname, port, search, hash;
  };
  // Each row pairs a pattern text with the components it must compile to; a component left out of
  // the text becomes the wildcard "*", and an explicit ":443" on https becomes the empty port.
  const Row rows[] = {
      {"https://zintu.gg", "*", "*", "*", "*"},
      {"https://zintu.gg/", "*", "*", "*", "*"},
      {"https://zintu.gg/*", "/*", "*", "*", "*"},
      {"https://zintu.gg/play", "/play", "*", "*", "*"},
      {"https://zintu.gg:443/*", "/*", "", "*", "*"},  // the default port: default only
      {"https://zintu.gg:8443/*", "/*", "8443", "*", "*"},
      {"https://zintu.gg:/*", "/*", "*", "*", "*"},  // an empty port is no port
      {"https://zintu.gg/play?q=1", "/play", "*", "q=1", "*"},
      {"https://zintu.gg/play?#", "/play", "*", "*", "*"},  // given empty: anything
      {"https://zintu.gg/play#top", "/play", "*", "*", "top"},
      {"https://zintu.gg/*?q", "/*?q", "*", "*", "*"},  // "?" after "*" is a modifier
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto remote = umbra::compile_remote_pattern(row.text);
    ASSERT_TRUE(remote) << remote.error().message;
    // The stored text is the text as written, not its adjusted form.
    EXPECT_EQ(remote->pattern_text, row.text);
    EXPECT_EQ(remote->pattern->pathname(), row.pathname);
    EXPECT_EQ(remote->pattern->port(), row.port);
    EXPECT_EQ(remote->pattern->search(), row.search);
    EXPECT_EQ(remote->pattern->hash(), row.hash);
  }
}

TEST(ResolveCapability, ErrorsAreValues) {
  auto base = zintu::main_capability();
  struct Row {
    std::string_view what;
    umbra::Capability capability;
    std::string_view in_message;
  };
  // Each row adds one faulty item to the otherwise valid main capability, so the only error is the
  // one under test, and its message must quote that item.
  std::vector<Row> rows;
  {
    auto c = base;
    c.permissions.push_back("core:app:allow-nothing");
    // The owner "core:app" exists but has no entry with this name.
    rows.push_back({"unknown permission", c, "core:app:allow-nothing"});
  }
  {
    auto c = base;
    c.permissions.push_back("nobody:default");
    rows.push_back({"unknown owner", c, "nobody"});
  }
  {
    auto c = base;
    c.permissions.push_back("__app-acl__:default");
    // The program's manifest has no default set, so "<owner>:default" fails there rather than
    // resolving to nothing.
    rows.push_back({"owner without a default set", c, "__app-acl__"});
  }
  {
    auto c = base;
    c.permissions.push_back("allow-");  // a bare name of the program's manifest
    rows.push_back({"unknown bare name", c, "allow-"});
  }
  {
    auto c = base;
    // The "[" opens a character class that is never closed, so the window glob cannot compile.
    c.windows = {"main["};
    rows.push_back({"window glob", c, "main["});
  }
  {
    auto c = base;
    // An unclosed "(" group, so the URL pattern cannot compile.
    c.remote_urls.push_back("https://zintu.gg/(");
    rows.push_back({"URL pattern", c, "https://zintu.gg/("});
  }
  for (const auto& row : rows) {
    auto grant = umbra::resolve_capability(manifests(), row.capability);
    // Failures come back as values in the result, not as exceptions.
    ASSERT_FALSE(grant.has_value()) << row.what;
    EXPECT_NE(grant.error().message.find(std::string(row.in_message)), std::string::npos)
        << row.what << ": " << grant.error().message;
  }
}

TEST(ResolveCapability, DenyRulesAndScopesAreKeptApartFromAllowed) {
  umbra::Capability c;
  c.windows = {"main"};
  c.local = true;
  // "deny-exit" puts one entry under "denied". "opener:default" adds two allowed commands, and its
  // third member, "allow-default-urls", carries only a scope, which goes to global_scopes and adds
  // no allowed key.
  c.permissions = {"core:app:deny-exit", "opener:default"};
  auto grant = umbra::resolve_capability(manifests(), c);
  ASSERT_TRUE(grant) << grant.error().message;
  EXPECT_TRUE(grant->app_manifest_present);
  ASSERT_EQ(grant->denied.size(), 1u);
  // The deny key is formed as command_key("core:app", "exit") would form it.
  EXPECT_EQ(grant->denied.begin()->first, "plugin:app|exit");
  EXPECT_EQ(grant->denied.begin()->second.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, g] : grant->allowed) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:opener|open_url",
                                            "plugin:opener|reveal_item_in_dir"}));
  ASSERT_TRUE(grant->global_scopes.contains("opener"));
  // The four url entries of "allow-default-urls" are collected under the scope's "allow" list.
  EXPECT_EQ(grant->global_scopes.at("opener").at("allow").size(), 4u);

  // Without the program's own manifest the flag is false.
  auto without_app = manifests();
  // Erased from a copy, so the shared static manifests stay whole for the other tests.
  without_app.erase(std::string(umbra::kAppManifestKey));
  c.permissions = {"core:event:default"};
  auto no_app = umbra::resolve_capability(without_app, c);
  ASSERT_TRUE(no_app);
  EXPECT_FALSE(no_app->app_manifest_present);
  // The four members of the core:event default set.
  EXPECT_EQ(no_app->allowed.size(), 4u);
}

}  // namespace
