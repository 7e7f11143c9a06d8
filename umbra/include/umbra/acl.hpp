#pragma once
// Permission manifests, the capability grant resolved from them, and the resolution
// itself. The check that reads the grant for every call is in access_check.hpp.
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

// A named set of permissions. `permissions` keeps the order in which the set lists
// them, which need not be the manifest's map order.
struct PermissionGroup {
  std::string name;
  std::string description;
  std::vector<std::string> permissions;
};

// One permission: the commands it allows or denies, with optional scope values.
// Absent and empty are different: an absent description is not an empty one.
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

// The permissions of one command owner, with its default set.
struct PermissionManifest {
  std::optional<PermissionGroup> default_set;
  ByteOrderedMap<PermissionEntry> permissions;
  ByteOrderedMap<PermissionGroup> named_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

using PermissionManifests = ByteOrderedMap<PermissionManifest>;

// Which pages a grant covers: the local pages, or remote pages that a URL pattern admits.
struct GrantOrigin {
  struct Local {};
  struct Remote {
    std::shared_ptr<const UrlPattern> pattern;
    std::string pattern_text;
  };
  std::variant<Local, Remote> kind;
};

// One way a command is granted: for pages of `origin` in windows whose label matches
// a window pattern (or browsers whose label matches a webview pattern).
struct CommandGrant {
  GrantOrigin origin;
  std::vector<Glob> window_patterns;
  std::vector<Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

// The resolved grant: command key to its grants. A key in `denied` whose grant
// matches the calling page is refused whatever `allowed` says.
struct CapabilityGrant {
  ByteOrderedMap<std::vector<CommandGrant>> allowed;
  ByteOrderedMap<std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, nlohmann::json> command_scopes;
  ByteOrderedMap<nlohmann::json> global_scopes;
  bool app_manifest_present = false;
};

// Run-time caches of scope values (unused: no grant names a scope): one cache per
// scope id of `command_scopes`, and one global cache behind a lock of its own.
struct ScopeCaches {
  class GlobalCache {
   public:
    GlobalCache() = default;
    GlobalCache(const GlobalCache& other) : values_(other.values()) {}
    GlobalCache(GlobalCache&& other) noexcept : values_(other.take()) {}
    GlobalCache& operator=(const GlobalCache& other) {
      if (this != &other) replace(other.values());
      return *this;
    }
    GlobalCache& operator=(GlobalCache&& other) noexcept {
      if (this != &other) replace(other.take());
      return *this;
    }
    ~GlobalCache() = default;

    std::vector<nlohmann::json> values() const {
      std::lock_guard guard(lock_);
      return values_;
    }
    void replace(std::vector<nlohmann::json> values) {
      std::lock_guard guard(lock_);
      values_ = std::move(values);
    }

   private:
    std::vector<nlohmann::json> take() noexcept {
      std::lock_guard guard(lock_);
      return std::move(values_);
    }
    mutable std::mutex lock_;
    std::vector<nlohmann::json> values_;
  };

  std::map<std::uint64_t, std::vector<nlohmann::json>> command;
  GlobalCache global;
};

// The manifest key of the program's own commands. Its commands are called by their
// bare names; those of any other manifest as "plugin:<owner>|<command>".
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// The name of every manifest's default set, and the separator in identifiers such
// as "core:path:default" (owner "core:path", name "default").
inline constexpr std::string_view kDefaultSetName = "default";

// Command names beginning with this prefix are calls of the shell's own command
// owners; any other name is a call of the program's own commands.
inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

// A capability as written: which windows and pages get which permissions.
struct Capability {
  std::vector<std::string> windows;      // glob texts for window labels
  std::vector<std::string> webviews;     // glob texts for browser labels
  bool local = false;                    // the local pages
  std::vector<std::string> remote_urls;  // URL pattern texts
  // Permission identifiers: "<manifest key>:<name>" or a bare name of the program's
  // own manifest. A name is a permission, a named set or "default".
  std::vector<std::string> permissions;
};

// The key under which a page calls `command` of the manifest keyed `manifest_key`:
// the bare name for the program's manifest, "plugin:<owner>|<command>" otherwise,
// where the owner is the key without a leading "core:".
std::string command_key(std::string_view manifest_key, std::string_view command);

// Compiles the URL pattern of a remote origin: the text is read as a URLPattern
// constructor string; a search or hash left out or empty becomes "*", a pathname
// left out, empty or exactly "/" becomes "*", and a named port equal to the scheme's
// default port becomes "" (default port only). Errors carry the pattern's message.
Result<GrantOrigin::Remote> compile_remote_pattern(std::string_view text);

// Resolves a capability against the manifests into a grant: every command that the
// capability's permissions allow (or deny) gets, in ascending key order, one
// `CommandGrant` per origin (local first, then the remote patterns in order), each
// with glob patterns and a URL pattern compiled for it alone. `app_manifest_present`
// says whether the manifests hold the program's own manifest. An unknown identifier,
// a pattern that does not compile or a scoped command permission is an error.
Result<CapabilityGrant> resolve_capability(const PermissionManifests& manifests,
                                           const Capability& capability);

}  // namespace umbra
