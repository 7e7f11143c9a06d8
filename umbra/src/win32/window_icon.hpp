#pragma once
// A native icon made from the shell's RGBA icon image.
#include "umbra/context.hpp"
#include "win32/handles.hpp"

namespace umbra::win32 {

// A 32-bit colour bitmap with the image's alpha and an AND mask made from the alpha bytes
// (opaque where alpha is above 0). No icon for an empty image or one whose pixel count
// does not match its size.
UniqueIcon icon_from_image(const IconImage& image);

}  // namespace umbra::win32
