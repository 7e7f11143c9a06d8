#pragma once
// The user's application-data folders: roaming (the window-state file) and local (the
// browser profile). The callers join the application identifier.
#include <filesystem>

#include "umbra/error.hpp"

namespace umbra::win32 {

Result<std::filesystem::path> roaming_data_folder();
Result<std::filesystem::path> local_data_folder();

}  // namespace umbra::win32
