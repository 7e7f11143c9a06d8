// Resolving a capability against the permission manifests into a grant.
#include <set>
#include <string>
#include <vector>

#include "umbra/acl.hpp"

namespace umbra {
namespace {

// Manifest keys with this prefix lose it in command keys, so "core:window" and "window" produce
// the same key.
constexpr std::string_view kCoreOwnerPrefix = "core:";

using KeySet = std::set<std::string, std::less<>>;

// Accumulates one capability's walk: command keys to allow and deny, scope values per owning
// manifest, and the qualified identifiers already followed, which stops cycles and repeat work.
struct Resolution {
  const PermissionManifests& manifests;
  KeySet allowed;
  KeySet denied;
  ByteOrderedMap<nlohmann::json> global_scopes;
  std::set<std::string, std::less<>> visited;  // qualified identifiers already followed
};

Result<void> follow(Resolution& r, std::string_view identifier, std::string_view context_key);

// Members are followed with the group's owner as context, so bare names inside a set resolve in
// the set's own manifest. The first failure stops the walk.
Result<void> follow_group(Resolution& r, const PermissionGroup& group, std::string_view owner) {
  for (const auto& member : group.permissions) {
    if (auto ok = follow(r, member, owner); !ok) return ok;
  }
  return {};
}

Result<void> take_entry(Resolution& r, const PermissionEntry& entry, std::string_view owner) {
  const bool scoped = entry.allow_scope.has_value() || entry.deny_scope.has_value();
  const bool has_commands = !entry.allow_commands.empty() || !entry.deny_commands.empty();
  if (scoped && has_commands) {
    // Scopes bound to commands would need per-command scope tables; none of our
    // manifests has one, and dropping the scope silently would widen the grant.
    return fail("permission \"" + std::string(owner) + ":" + entry.name +
                "\" binds a scope to commands, which the grant does not support");
  }
  // An allow and a deny of the same command can both land here. The access check then lets the
  // deny win.
  for (const auto& command : entry.allow_commands) r.allowed.insert(command_key(owner, command));
  for (const auto& command : entry.deny_commands) r.denied.insert(command_key(owner, command));
  if (scoped) {
    // Scopes are gathered per owner rather than per command, as allow and deny JSON arrays created
    // on first use. Later entries of the same owner append to those arrays.
    auto& scopes = r.global_scopes[std::string(owner)];
    if (scopes.is_null()) scopes = {{"allow", nlohmann::json::array()}, {"deny", nlohmann::json::array()}};
    for (const auto& value : entry.allow_scope.value_or(std::vector<nlohmann::json>{})) {
      scopes["allow"].push_back(value);
    }
    for (const auto& value : entry.deny_scope.value_or(std::vector<nlohmann::json>{})) {
      scopes["deny"].push_back(value);
    }
  }
  return {};
}

// An identifier "<owner>:<name>" names `name` in the manifest keyed `owner` (which may
// itself contain ":"); a bare name is looked up in the manifest of `context_key`.
Result<void> follow(Resolution& r, std::string_view identifier, std::string_view context_key) {
  // Splitting at the last colon lets an owner keep its own colon: "core:window:allow-x" gives
  // owner "core:window" and name "allow-x". A trailing colon leaves an empty name, which is
  // refused.
  const auto colon = identifier.rfind(':');
  const std::string_view owner =
      colon == std::string_view::npos ? context_key : identifier.substr(0, colon);
  const std::string_view name =
      colon == std::string_view::npos ? identifier : identifier.substr(colon + 1);
  if (owner.empty() || name.empty()) {
    return fail("invalid permission identifier \"" + std::string(identifier) + "\"");
  }
  std::string qualified = std::string(owner) + ":" + std::string(name);
  // The identifier is marked before it is resolved, so a cycle of sets ends quietly instead of
  // recursing forever. A repeat visit adds nothing.
  if (r.visited.contains(qualified)) return {};
  r.visited.insert(std::move(qualified));

  const auto manifest = r.manifests.find(owner);
  if (manifest == r.manifests.end()) {
    return fail("permission \"" + std::string(identifier) + "\" names unknown owner \"" +
                std::string(owner) + "\"");
  }
  // The default-set name is tested before entries and named sets, so an entry or set with that
  // name is never reached.
  if (name == kDefaultSetName) {
    if (!manifest->second.default_set) {
      return fail("permission \"" + std::string(identifier) + "\": \"" + std::string(owner) +
                  "\" has no default set");
    }
    return follow_group(r, *manifest->second.default_set, owner);
  }
  // An entry shadows a named set of the same name.
  if (const auto entry = manifest->second.permissions.find(name);
      entry != manifest->second.permissions.end()) {
    return take_entry(r, entry->second, owner);
  }
  if (const auto set = manifest->second.named_sets.find(name);
      set != manifest->second.named_sets.end()) {
    return follow_group(r, set->second, owner);
  }
  return fail("unknown permission \"" + std::string(identifier) + "\"");
}

// Stops at the first pattern that fails to compile and returns its error.
Result<std::vector<Glob>> compile_globs(const std::vector<std::string>& texts) {
  std::vector<Glob> globs;
  globs.reserve(texts.size());
  for (const auto& text : texts) {
    auto glob = Glob::compile(text);
    if (!glob) return std::unexpected(glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// The grants of one key: one per origin, every pattern compiled for it alone.
Result<std::vector<CommandGrant>> grants_for_key(const Capability& capability) {
  std::vector<CommandGrant> grants;
  grants.reserve((capability.local ? 1 : 0) + capability.remote_urls.size());
  // Each origin compiles its own copies of the window and webview globs, so no two grants share
  // pattern objects.
  auto add = [&](GrantOrigin origin) -> Result<void> {
    auto windows = compile_globs(capability.windows);
    if (!windows) return std::unexpected(windows.error());
    auto webviews = compile_globs(capability.webviews);
    if (!webviews) return std::unexpected(webviews.error());
    grants.push_back(CommandGrant{
        .origin = std::move(origin),
        .window_patterns = std::move(*windows),
        .webview_patterns = std::move(*webviews),
        .scope_id = std::nullopt,
    });
    return {};
  };
  // The local grant comes first, then one per remote URL in listed order. A capability with
  // neither yields an empty list, which the access check treats as nothing allowed for that key.
  if (capability.local) {
    if (auto ok = add(GrantOrigin{GrantOrigin::Local{}}); !ok) return std::unexpected(ok.error());
  }
  for (const auto& text : capability.remote_urls) {
    auto remote = compile_remote_pattern(text);
    if (!remote) return std::unexpected(remote.error());
    if (auto ok = add(GrantOrigin{std::move(*remote)}); !ok) return std::unexpected(ok.error());
  }
  return grants;
}

// Every key receives the same capability-wide grants, with the patterns recompiled for each key.
Result<ByteOrderedMap<std::vector<CommandGrant>>> grant_table(const KeySet& keys,
                                                              const Capability& capability) {
  ByteOrderedMap<std::vector<CommandGrant>> table;
  for (const auto& key : keys) {
    auto grants = grants_for_key(capability);
    if (!grants) return std::unexpected(grants.error());
    table.emplace(key, std::move(*grants));
  }
  return table;
}

}  // namespace

// Keys from the program's own manifest are the bare command name. Others are the plugin prefix,
// the owner without "core:", '|' and the command: owner "core:path" with "join" gives the prefix
// followed by "path|join".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  std::string_view owner = manifest_key;
  if (owner.starts_with(kCoreOwnerPrefix)) owner.remove_prefix(kCoreOwnerPrefix.size());
  std::string key;
  key.reserve(kPluginCommandPrefix.size() + owner.size() + 1 + command.size());
  key += kPluginCommandPrefix;
  key += owner;
  key += '|';
  key += command;
  return key;
}

// Identifiers first resolve in the program's manifest context. Any failure aborts the whole grant,
// so a capability is granted in full or not at all.
Result<CapabilityGrant> resolve_capability(const PermissionManifests& manifests,
                                           const Capability& capability) {
  Resolution r{.manifests = manifests, .allowed = {}, .denied = {}, .global_scopes = {}, .visited = {}};
  for (const auto& identifier : capability.permissions) {
    if (auto ok = follow(r, identifier, kAppManifestKey); !ok) return std::unexpected(ok.error());
  }
  CapabilityGrant grant;
  auto allowed = grant_table(r.allowed, capability);
  if (!allowed) return std::unexpected(allowed.error());
  auto denied = grant_table(r.denied, capability);
  if (!denied) return std::unexpected(denied.error());
  grant.allowed = std::move(*allowed);
  grant.denied = std::move(*denied);
  grant.global_scopes = std::move(r.global_scopes);
  // The access check opens non-plugin commands to local pages only when this flag is false.
  grant.app_manifest_present = manifests.contains(kAppManifestKey);
  return grant;
}

}  // namespace umbra
