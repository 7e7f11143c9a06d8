#pragma once
// The fatal exit on Windows.
#include <string_view>

namespace umbra::win32 {

// Writes `report` to standard error as it stands, then fails fast with code 7.
[[noreturn]] void fatal_exit(std::string_view report);

}  // namespace umbra::win32
