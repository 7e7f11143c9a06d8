#pragma once
// The permission tables as compiled-in data: for each owner its command list and its
// default set. The allow-/deny- entries follow from the command list by one rule;
// only what departs from that rule is written out.
#include <optional>
#include <span>
#include <string_view>

namespace zintu {

// One member of a scope object, e.g. {"url": "https://*"}.
struct ScopeObject {
  std::string_view member;
  std::string_view value;
};

// A permission that names no command and carries allow-scope objects.
struct ScopePermission {
  std::string_view name;
  std::span<const ScopeObject> allow_scope;
};

struct OwnerTable {
  std::string_view key;
  // The owner's commands; each gets "allow-<x-y>" allowing it and "deny-<x-y>"
  // denying it.
  std::span<const std::string_view> commands;
  // Members of the default set in its own order; nullopt: the owner has none.
  std::optional<std::span<const std::string_view>> default_set;
  std::span<const ScopePermission> scope_permissions;
};

// The thirteen owners, in the byte order of their keys.
std::span<const OwnerTable> permission_tables();

}  // namespace zintu
