#pragma once
// The program's permission manifests and the capability grant resolved from them.
#include <vector>

#include "umbra/acl.hpp"
#include "umbra/error.hpp"

namespace zintu {

// The thirteen manifests, keyed by owner.
umbra::PermissionManifests build_permission_manifests();

// The `allowed` table of the capability grant, resolved from the manifests: every key
// with its three grants, each pattern compiled anew. A pattern that does not compile
// is an error carrying the compiler's message.
umbra::Result<umbra::ByteOrderedMap<std::vector<umbra::CommandGrant>>> build_allowed_commands(
    const umbra::PermissionManifests& manifests);

}  // namespace zintu
