// The thirteen permission manifests: keys, counts, stored orders and the entry rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "context/permissions.hpp"

namespace {

// One set of manifests shared by every test in this file, built on the first call.
const umbra::PermissionManifests& manifests() {
  static const umbra::PermissionManifests m = zintu::build_permission_manifests();
  return m;
}

// Entry names of one manifest in the map's iteration order; at() requires the key to exist.
std::vector<std::string> entry_names(std::string_view key) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : manifests().at(std::string(key)).permissions) names.push_back(name);
  return names;
}

TEST(PermissionManifests, KeysInByteOrderWithTheirCounts) {
  struct Row {
    std::string_view key;
    std::size_t permissions;
    std::optional<std::size_t> default_members;  // nullopt: no default set
  };
  // Rows follow the map's byte order of keys: "__app-acl__" comes first because '_' (0x5F) sorts
  // before 'c'. Entry counts are twice each owner's command count, plus one for the opener's scope
  // entry; "core" has no entries, only a nine-member default set. Sum: 351.
  const Row rows[] = {
      {"__app-acl__", 8, std::nullopt}, {"core", 0, 9},       {"core:app", 32, 8},
      {"core:event", 8, 4},             {"core:image", 10, 5}, {"core:menu", 44, 22},
      {"core:path", 16, 8},             {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4},          {"core:window", 158, 28}, {"opener", 7, 3},
      {"window-state", 6, 3},
  };
  ASSERT_EQ(manifests().size(), std::size(rows));
  std::size_t i = 0;
  std::size_t total = 0;
  // Rows are indexed in step with the map, so one pass checks key order, entry counts and
  // default-set sizes together.
  for (const auto& [key, manifest] : manifests()) {
    const Row& row = rows[i++];
    SCOPED_TRACE(key);
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    // Asserted so that the dereference below only runs when both sides agree that a default set
    // exists.
    ASSERT_EQ(manifest.default_set.has_value(), row.default_members.has_value());
    if (manifest.default_set) {
      EXPECT_EQ(manifest.default_set->permissions.size(), *row.default_members);
      EXPECT_EQ(manifest.default_set->name, "default");
      EXPECT_EQ(manifest.default_set->description, "");
    }
    // No manifest has named sets or a global scope schema.
    EXPECT_TRUE(manifest.named_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    total += manifest.permissions.size();
  }
  EXPECT_EQ(total, 351u);
}

// Every entry but the opener's scope permission allows or denies exactly one command of
// its own owner, under the name the rule gives, with nothing else set; and every
// command has both its entries.
TEST(PermissionManifests, EveryEntryFollowsTheRule) {
  for (const auto& [key, manifest] : manifests()) {
    SCOPED_TRACE(key);
    std::set<std::string> allowed, denied;
    for (const auto& [name, entry] : manifest.permissions) {
      SCOPED_TRACE(name);
      // The map key and the entry's own name must agree.
      EXPECT_EQ(entry.name, name);
      EXPECT_FALSE(entry.description.has_value());
      EXPECT_FALSE(entry.deny_scope.has_value());
      EXPECT_FALSE(entry.platforms.has_value());
      EXPECT_FALSE(entry.entry_version.has_value());
      // This entry holds a scope and no commands, so the command checks below do not apply to it.
      if (key == "opener" && name == "allow-default-urls") continue;
      EXPECT_FALSE(entry.allow_scope.has_value());
      const bool allow = name.starts_with("allow-");
      const auto& commands = allow ? entry.allow_commands : entry.deny_commands;
      const auto& other = allow ? entry.deny_commands : entry.allow_commands;
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_TRUE(other.empty());
      std::string expected = allow ? "allow-" : "deny-";
      // Name rule traced: "allow-" or "deny-" followed by the command with '_' turned into '-',
      // e.g. command "display_hz" in a deny entry gives "deny-display-hz".
      for (char c : commands[0]) expected.push_back(c == '_' ? '-' : c);
      EXPECT_EQ(name, expected);
      (allow ? allowed : denied).insert(commands[0]);
    }
    // Equal sets mean every allowed command also has its deny entry, and the reverse.
    EXPECT_EQ(allowed, denied);
    // E.g. opener: 3 commands × 2 + 1 scope entry = 7, its row count above.
    EXPECT_EQ(allowed.size() * 2 + (key == "opener" ? 1 : 0), manifest.permissions.size());
  }
}

// The map yields every allow- entry and then every deny- entry, both in command order:
// a name that is the beginning of another comes first and "-" sorts before letters.
TEST(PermissionManifests, StoredEntryOrder) {
  struct Row {
    std::string_view key;
    std::size_t index;  // from the front; SIZE_MAX means the last entry
    std::string_view name;
  };
  // Sentinel index, resolved against each manifest's actual size below.
  constexpr std::size_t kLast = SIZE_MAX;
  // Since "allow-" sorts before "deny-" ('a' < 'd'), a manifest with n commands has its allow
  // entries at 0..n-1 and its deny entries at n..2n-1. For core:window: 158 entries, 79 commands,
  // so 78 is the last allow and 79 the first deny; for core:tray, 24 entries give 11 and 12.
  // Opener's extra "allow-default-urls" sorts first, which moves "deny-open-path" to index 4.
  const Row rows[] = {
      {"__app-acl__", 0, "allow-client-info"},   {"__app-acl__", 5, "deny-display-hz"},
      {"__app-acl__", kLast, "deny-toggle-fullscreen"},
      {"core:app", 13, "allow-supports-multiple-windows"}, {"core:app", 14, "allow-umbra-version"},
      {"core:app", 15, "allow-version"},          {"core:app", kLast, "deny-version"},
      {"core:menu", 0, "allow-append"},
      {"core:tray", 0, "allow-get-by-id"},       {"core:tray", 11, "allow-set-visible"},
      {"core:tray", 12, "deny-get-by-id"},       {"core:tray", kLast, "deny-set-visible"},
      {"core:webview", 0, "allow-clear-all-browsing-data"},
      {"core:webview", kLast, "deny-webview-size"},
      {"core:window", 0, "allow-activity-name"}, {"core:window", 78, "allow-unminimize"},
      {"core:window", 79, "deny-activity-name"}, {"core:window", kLast, "deny-unminimize"},
      {"opener", 0, "allow-default-urls"},       {"opener", 1, "allow-open-path"},
      {"opener", 4, "deny-open-path"},           {"opener", kLast, "deny-reveal-item-in-dir"},
      {"window-state", 0, "allow-filename"},     {"window-state", kLast, "deny-save-window-state"},
  };
  for (const auto& row : rows) {
    const auto names = entry_names(row.key);
    const std::size_t index = row.index == kLast ? names.size() - 1 : row.index;
    // Guards against a manifest shorter than the row expects before indexing.
    ASSERT_LT(index, names.size()) << row.key;
    EXPECT_EQ(names[index], row.name) << row.key << " #" << index;
  }
}

TEST(PermissionManifests, PrefixNamesComeFirst) {
  struct Row {
    std::string_view key;
    std::vector<std::string_view> in_order;  // consecutive in the map
  };
  // '-' (0x2D) sorts below every letter, so a name that is the start of another comes first
  // ("allow-remove" before "allow-remove-at"), and at the first difference "-" beats a letter:
  // "allow-set-max-size" precedes "allow-set-maximizable" because '-' < 'i'.
  const Row rows[] = {
      {"core:menu", {"allow-remove", "allow-remove-at", "allow-set-accelerator"}},
      {"core:menu", {"allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"}},
      {"core:tray",
       {"allow-set-icon", "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-menu"}},
      {"core:webview", {"allow-create-webview", "allow-create-webview-window"}},
      {"core:window", {"allow-set-fullscreen", "allow-set-fullscreen-on-monitor"}},
      {"core:window", {"allow-set-max-size", "allow-set-maximizable"}},
      {"core:window", {"allow-set-min-size", "allow-set-minimizable"}},
      {"core:window", {"allow-set-size", "allow-set-size-constraints"}},
      {"core:window", {"allow-set-title", "allow-set-title-bar-style"}},
      {"core:event", {"allow-emit", "allow-emit-to", "allow-listen"}},
  };
  for (const auto& row : rows) {
    const auto names = entry_names(row.key);
    const auto first = std::find(names.begin(), names.end(), row.in_order.front());
    ASSERT_NE(first, names.end()) << row.in_order.front();
    const auto at = static_cast<std::size_t>(first - names.begin());
    // Ensures the whole run fits after the first name, so the loop below never reads past the end.
    ASSERT_LE(at + row.in_order.size(), names.size()) << row.in_order.front();
    for (std::size_t i = 0; i < row.in_order.size(); ++i) {
      EXPECT_EQ(names[at + i], row.in_order[i]) << row.key;
    }
  }
}

// Default sets keep their own order, which is not the map's.
TEST(PermissionManifests, DefaultSetOrders) {
  struct Row {
    std::string_view key;
    std::vector<std::string_view> members;  // a prefix of the set, or all of it
    std::string_view last;
  };
  // Default sets keep their declared order: members lists its first entries and last gives the
  // final one, since the sets are too long to list in full. The core set's members name other
  // manifests' default sets, not entries of its own.
  const Row rows[] = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default",
        "core:webview:default", "core:app:default", "core:image:default",
        "core:resources:default", "core:menu:default", "core:tray:default"},
       "core:tray:default"},
      {"core:app", {"allow-version", "allow-name", "allow-umbra-version", "allow-identifier"},
       "allow-supports-multiple-windows"},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"},
       "allow-emit-to"},
      {"core:image", {"allow-new", "allow-from-bytes"}, "allow-size"},
      {"core:menu", {"allow-new", "allow-append", "allow-prepend"}, "allow-set-icon"},
      {"core:path", {"allow-resolve-directory", "allow-resolve"}, "allow-is-absolute"},
      {"core:resources", {"allow-close"}, "allow-close"},
      {"core:tray", {"allow-new", "allow-get-by-id"}, "allow-set-show-menu-on-left-click"},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"},
       "allow-internal-toggle-devtools"},
      {"core:window", {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position"},
       "allow-internal-toggle-maximize"},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
       "allow-default-urls"},
      {"window-state", {"allow-filename", "allow-restore-state", "allow-save-window-state"},
       "allow-save-window-state"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& manifest = manifests().at(std::string(row.key));
    ASSERT_TRUE(manifest.default_set);
    const auto& members = manifest.default_set->permissions;
    // The row may list only a prefix of the set, so the set must be at least that long.
    ASSERT_GE(members.size(), row.members.size());
    for (std::size_t i = 0; i < row.members.size(); ++i) EXPECT_EQ(members[i], row.members[i]);
    EXPECT_EQ(members.back(), row.last);
    // Every member but the core set's names an allow- entry of the same manifest.
    if (row.key == "core") continue;
    for (const auto& member : members) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_TRUE(manifest.permissions.contains(member)) << member;
    }
    // Building a set drops duplicates; an equal size means no member repeats.
    EXPECT_EQ(std::set<std::string>(members.begin(), members.end()).size(), members.size());
  }
}

TEST(PermissionManifests, AppManifestAndCoreAreOppositeExceptions) {
  // The program's manifest has entries but no default set, the reverse of "core" below.
  const auto& app = manifests().at("__app-acl__");
  EXPECT_FALSE(app.default_set.has_value());
  const auto& deny_hz = app.permissions.at("deny-display-hz");
  EXPECT_TRUE(deny_hz.allow_commands.empty());
  EXPECT_EQ(deny_hz.deny_commands, std::vector<std::string>{"display_hz"});

  const auto& core = manifests().at("core");
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_TRUE(core.permissions.empty());
  // Includes names that exist elsewhere ("allow-version" in core:app) and the empty name, to show
  // the core manifest has no entries at all.
  for (std::string_view name : {"allow-version", "default", "core:app:default", ""}) {
    EXPECT_FALSE(core.permissions.contains(name)) << name;
  }
  // The core set names no plugin's defaults.
  for (const auto& member : core.default_set->permissions) {
    EXPECT_TRUE(member.starts_with("core:")) << member;
  }
}

TEST(PermissionManifests, OpenerDefaultUrlsCarriesOnlyItsScope) {
  const auto& opener = manifests().at("opener");
  const auto& entry = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(entry.allow_commands.empty());
  EXPECT_TRUE(entry.deny_commands.empty());
  EXPECT_FALSE(entry.deny_scope.has_value());
  ASSERT_TRUE(entry.allow_scope.has_value());
  // The scope is a list of JSON objects, each with a single "url" pattern.
  const std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(*entry.allow_scope, expected);
  EXPECT_FALSE(opener.permissions.contains("deny-default-urls"));
  std::size_t deny = 0;
  // Three deny entries for three commands: the scope entry has no deny counterpart.
  for (const auto& [name, e] : opener.permissions) deny += name.starts_with("deny-") ? 1 : 0;
  EXPECT_EQ(deny, 3u);
}

}  // namespace
