// Flushing files and folders to the storage device with POSIX calls.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "linux/durable_files_posix.hpp"
#include "linux/unique_fd.hpp"

namespace umbra::gtk {
namespace {

// Reads errno itself, so it must be called straight after the failing call, before anything else
// can change errno.
std::string reason(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

Result<void> posix_write_file_flushed(const std::filesystem::path& file, std::string_view contents) {
  // O_TRUNC empties an existing file and O_NOFOLLOW refuses a symbolic link as the last component;
  // a new file gets 0666 less the umask.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return fail(reason("cannot create", file));
  while (!contents.empty()) {
    const ssize_t wrote = ::write(fd.get(), contents.data(), contents.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail(reason("cannot write", file));
    // A short write goes round again with the rest: of 10 bytes, a write of 4 leaves 6.
    contents.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // The data reaches the device before the close.
  if (::fsync(fd.get()) != 0) return fail(reason("cannot flush", file));
  // A failing close can report a write that failed late (network file systems).
  if (::close(fd.release()) != 0) return fail(reason("cannot close", file));
  return {};
}

// Flushing the folder keeps its entries, such as a newly created or renamed file, after a crash.
Result<void> posix_flush_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(reason("cannot open", folder));
  if (::fsync(fd.get()) != 0) return fail(reason("cannot flush", folder));
  return {};
}

}  // namespace umbra::gtk
