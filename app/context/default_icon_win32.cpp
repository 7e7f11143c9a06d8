// The default window icon on Windows: the executable's own icon group, read by the shell at
// the system's icon size.
#include "context/constants.hpp"
#include "context/default_icon.hpp"
#include "umbra/resource_icon.hpp"

namespace zintu {
namespace {

// The resource id of the program's icon group.
constexpr std::uint16_t kIconGroupId = 32512;

}  // namespace

std::optional<umbra::IconImage> load_default_window_icon() {
  auto icon = umbra::load_resource_icon(kIconGroupId, kFallbackIconSize);
  if (!icon) return std::nullopt;  // the context is built without a default icon
  return std::move(*icon);
}

}  // namespace zintu
