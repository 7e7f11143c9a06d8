#pragma once
// Permission manifests, the resolved capability grant and the access check that
// decides every command call a page makes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "umbra/error.hpp"
#include "umbra/glob.hpp"
#include "umbra/url.hpp"
#include "umbra/url_pattern.hpp"

namespace umbra {

// Ordered maps order their keys by bytes (a key that is the beginning of another first).
template <class T>
using ByteOrderedMap = std::map<std::string, T, std::less<>>;

struct PermissionGroup {
  std::string name;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionEntry {
  std::string name;
  std::optional<std::string> description;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<nlohmann::json>> allow_scope;
  std::optional<std::vector<nlohmann::json>> deny_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> entry_version;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_set;
  ByteOrderedMap<PermissionEntry> permissions;
  ByteOrderedMap<PermissionGroup> named_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

using PermissionManifests = ByteOrderedMap<PermissionManifest>;

struct GrantOrigin {
  struct Local {};
  struct Remote {
    std::shared_ptr<const UrlPattern> pattern;
    std::string pattern_text;
  };
  std::variant<Local, Remote> kind;
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<Glob> window_patterns;
  std::vector<Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

struct CapabilityGrant {
  ByteOrderedMap<std::vector<CommandGrant>> allowed;
  ByteOrderedMap<std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, nlohmann::json> command_scopes;
  ByteOrderedMap<nlohmann::json> global_scopes;
  bool app_manifest_present = false;
};

// Run-time caches of scope values (unused: no grant names a scope).
struct ScopeCaches {
  std::map<std::uint64_t, std::vector<nlohmann::json>> command;
  std::vector<nlohmann::json> global;
};

}  // namespace umbra
