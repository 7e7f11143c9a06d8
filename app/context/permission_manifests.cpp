// Builds the permission manifests from the compiled-in tables.
#include <string>

#include "context/permission_tables.hpp"
#include "context/permissions.hpp"

namespace zintu {
namespace {

// "allow-" or "deny-" followed by the command with each "_" written as "-".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  name.reserve(prefix.size() + command.size());
  for (const char c : command) name.push_back(c == '_' ? '-' : c);
  return name;
}

umbra::PermissionEntry rule_entry(std::string name, std::string_view command, bool allow) {
  umbra::PermissionEntry entry;
  entry.name = std::move(name);
  (allow ? entry.allow_commands : entry.deny_commands).emplace_back(command);
  return entry;
}

umbra::PermissionManifest build_manifest(const OwnerTable& table) {
  umbra::PermissionManifest manifest;
  if (table.default_set) {
    umbra::PermissionGroup group;
    group.name = std::string(umbra::kDefaultSetName);
    group.description = std::string();  // present and empty
    group.permissions.assign(table.default_set->begin(), table.default_set->end());
    manifest.default_set = std::move(group);
  }
  for (const auto& extra : table.scope_permissions) {
    umbra::PermissionEntry entry;
    entry.name = std::string(extra.name);
    std::vector<nlohmann::json> scope;
    scope.reserve(extra.allow_scope.size());
    for (const auto& object : extra.allow_scope) {
      nlohmann::json value = nlohmann::json::object();
      value[std::string(object.member)] = std::string(object.value);
      scope.push_back(std::move(value));
    }
    entry.allow_scope = std::move(scope);
    manifest.permissions.emplace(std::string(extra.name), std::move(entry));
  }
  // In the map's order: every allow- entry, then every deny- entry.
  for (const bool allow : {true, false}) {
    for (const auto command : table.commands) {
      std::string name = permission_name(allow ? "allow-" : "deny-", command);
      std::string key = name;  // the key and the entry's name are separate copies
      manifest.permissions.emplace(std::move(key), rule_entry(std::move(name), command, allow));
    }
  }
  return manifest;
}

}  // namespace

umbra::PermissionManifests build_permission_manifests() {
  umbra::PermissionManifests manifests;
  for (const auto& table : permission_tables()) {
    manifests.emplace(std::string(table.key), build_manifest(table));
  }
  return manifests;
}

}  // namespace zintu
