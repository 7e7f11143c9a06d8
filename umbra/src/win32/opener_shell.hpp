#pragma once
// Opens an address with the user's default handler.
#include <string_view>

#include "umbra/error.hpp"

namespace umbra::win32 {

// ShellExecuteExW with the default verb, the address as the file and SW_SHOWNORMAL.
Result<void> open_with_default_handler(std::string_view address);

}  // namespace umbra::win32
