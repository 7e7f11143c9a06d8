#pragma once
// The default window icon: the program's own icon as RGBA pixels at the system's standard
// icon size. The shell gives it to every window created without an icon of its own.
//
// One loader per platform, picked by CMake: default_icon_win32.cpp reads the executable's
// icon resource; default_icon_linux.cpp decodes the compiled-in icon group.
#include <cstdint>
#include <optional>
#include <span>

#include "umbra/context.hpp"

namespace zintu {

// The icon, or nothing when any step fails; a failure is never reported or logged: the
// context is then simply built without a default icon.
std::optional<umbra::IconImage> load_default_window_icon();

// The icon made from an icon-group file at width x height pixels (a size below 1 counts as
// kFallbackIconSize): the image of that size is decoded; without one, the nearest larger (or
// the largest) is decoded and resampled to the size asked for. Nothing on any failure, and
// nothing for a side above umbra::kMaxPngSide.
std::optional<umbra::IconImage> icon_from_group(std::span<const std::uint8_t> group,
                                                std::int32_t width, std::int32_t height);

}  // namespace zintu
