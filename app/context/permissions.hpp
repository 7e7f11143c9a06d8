#pragma once
// The program's permission manifests and the capability grant resolved from them.
#include <vector>

#include "umbra/acl.hpp"
#include "umbra/error.hpp"

namespace zintu {

// The thirteen manifests, keyed by owner (the program's own "__app-acl__" first).
umbra::PermissionManifests build_permission_manifests();

// The program's one capability: window "main", the local pages and the game site's
// two origins, the shell's core default set and the four host commands.
umbra::Capability main_capability();

// The `allowed` table of the capability grant, resolved from the manifests: every key
// with its three grants, each pattern compiled anew. A pattern that does not compile
// is an error carrying the compiler's message.
umbra::Result<umbra::ByteOrderedMap<std::vector<umbra::CommandGrant>>> build_allowed_commands(
    const umbra::PermissionManifests& manifests);

}  // namespace zintu
