// Flushing files to the storage device with Win32 calls.
#include <windows.h>

#include <algorithm>
#include <string>

#include "win32/durable_files.hpp"
#include "win32/handles.hpp"

namespace umbra::win32 {
namespace {

Error reason(const std::string& what, const std::filesystem::path& path) {
  return Error{what + " " + path.string() + " (error " + std::to_string(::GetLastError()) + ")"};
}

}  // namespace

Result<void> write_file_flushed(const std::filesystem::path& file, std::string_view contents) {
  UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return std::unexpected(reason("cannot create", file));
  while (!contents.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handle.get(), contents.data(), chunk, &wrote, nullptr) || wrote == 0) {
      return std::unexpected(reason("cannot write", file));
    }
    contents.remove_prefix(wrote);
  }
  if (!::FlushFileBuffers(handle.get())) return std::unexpected(reason("cannot flush", file));
  if (!::CloseHandle(handle.release())) return std::unexpected(reason("cannot close", file));
  return {};
}

// NTFS journals its folder entries itself, and a folder cannot be flushed without
// administrator rights: the rename that follows a flushed file is durable as it is.
Result<void> flush_folder(const std::filesystem::path&) { return {}; }

}  // namespace umbra::win32
