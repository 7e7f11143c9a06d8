// Durable files, written and flushed by the platform.
#include "core/durable_files.hpp"

#include "core/platform.hpp"

namespace umbra {

Result<void> write_file_flushed(const std::filesystem::path& file, std::string_view contents) {
  return process_platform().write_file_flushed(file, contents);
}

Result<void> flush_folder(const std::filesystem::path& folder) {
  return process_platform().flush_folder(folder);
}

}  // namespace umbra
