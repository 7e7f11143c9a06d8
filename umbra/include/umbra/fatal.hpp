#pragma once
#include <string_view>

namespace umbra {

// Writes one report, "<text>: <description>", to standard error and ends the process
// at once through the platform's fail-fast service: no unwinding, no clean-up.
[[noreturn]] void fatal(std::string_view text, std::string_view description);

}  // namespace umbra
