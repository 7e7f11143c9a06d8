#pragma once
// Files that must survive a power cut once written: the platform flushes them to the
// storage device. Used by the portable writers that replace a file through a temporary
// one and a rename.
#include <filesystem>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra {

// Creates `file` (or empties it), writes all of `contents` and flushes them to the
// storage device before it returns.
Result<void> write_file_flushed(const std::filesystem::path& file, std::string_view contents);
// Flushes the folder's own entries, such as a rename into it, to the storage device.
Result<void> flush_folder(const std::filesystem::path& folder);

}  // namespace umbra
