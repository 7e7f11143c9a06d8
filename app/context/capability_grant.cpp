// The program's one capability and the grant resolved from it.
#include <string>

#include "context/constants.hpp"
#include "context/permissions.hpp"

namespace zintu {
namespace {

std::string site_pattern(std::string_view host) {
  std::string text = "https://";
  text += host;
  text += "/*";
  return text;
}

}  // namespace

umbra::Capability main_capability() {
  umbra::Capability capability;
  capability.windows = {std::string(kMainWindowLabel)};
  capability.local = true;
  capability.remote_urls = {site_pattern(kGameHost), site_pattern(kGameHostWww)};
  capability.permissions = {
      "core:default",       "allow-client-info",       "allow-display-hz",
      "allow-open-external", "allow-toggle-fullscreen",
  };
  return capability;
}

umbra::Result<umbra::ByteOrderedMap<std::vector<umbra::CommandGrant>>> build_allowed_commands(
    const umbra::PermissionManifests& manifests) {
  auto grant = umbra::resolve_capability(manifests, main_capability());
  if (!grant) return std::unexpected(grant.error());
  if (!grant->denied.empty() || !grant->global_scopes.empty()) {
    // Only `allowed` is handed on; anything else would be lost without a trace.
    return umbra::fail("the capability resolves to deny rules or scopes, which the grant drops");
  }
  return std::move(grant->allowed);
}

}  // namespace zintu
