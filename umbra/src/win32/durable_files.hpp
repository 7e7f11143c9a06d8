#pragma once
// Flushing files to the storage device with Win32 calls; as core/durable_files.hpp
// describes them.
#include <filesystem>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra::win32 {

Result<void> write_file_flushed(const std::filesystem::path& file, std::string_view contents);
Result<void> flush_folder(const std::filesystem::path& folder);

}  // namespace umbra::win32
