#pragma once
// An icon resource of the executable as RGBA pixels (programs built for Windows carry
// them; elsewhere the call answers an error).
#include <cstdint>

#include "umbra/context.hpp"
#include "umbra/error.hpp"

namespace umbra {

// The icon group `resource_id` of the executable at the system's standard icon size (a
// size below 1 counts as `fallback_side`): Windows picks the image of the group, and its
// pixels come out as R, G, B, A, rows from the top. An icon whose pixels carry no alpha
// at all takes its transparency from its mask. Any failure is an error value.
Result<IconImage> load_resource_icon(std::uint16_t resource_id, std::int32_t fallback_side);

}  // namespace umbra
