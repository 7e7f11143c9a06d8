// The executable's icon resource, read by the platform's icon loader.
#include "umbra/resource_icon.hpp"

#include "core/platform.hpp"

namespace umbra {

Result<IconImage> load_resource_icon(std::uint16_t resource_id, std::int32_t fallback_side) {
  return process_platform().load_resource_icon(resource_id, fallback_side);
}

}  // namespace umbra
