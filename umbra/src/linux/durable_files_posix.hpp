#pragma once
// Flushing files and folders to the storage device with POSIX calls; as
// core/durable_files.hpp describes them.
#include <filesystem>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra::gtk {

Result<void> posix_write_file_flushed(const std::filesystem::path& file, std::string_view contents);
Result<void> posix_flush_folder(const std::filesystem::path& folder);

}  // namespace umbra::gtk
