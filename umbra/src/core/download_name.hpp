#pragma once
// The name a download is saved under. A server suggests a name; the shell makes of it one
// plain file name that stays inside the download folder, is not hidden, and is valid on
// every platform the shell runs on. A name that is taken is never reused: "notes.txt"
// becomes "notes (1).txt", then "notes (2).txt", and so on.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "umbra/error.hpp"

namespace umbra {

// The longest name made from a suggestion, in bytes; a number added to it still fits
// the 255 bytes a file name may have.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;
// Used when nothing is left of the suggestion.
inline constexpr std::string_view kFallbackDownloadName = "download";
// How many numbered names are tried before a download is given up.
inline constexpr unsigned kDownloadNameTries = 1000;

// The download folder: the user's configured one (XDG_DOWNLOAD_DIR on Linux) when it is an
// absolute path other than the home folder or the root, else "Downloads" in the home
// folder. xdg-user-dirs names the home folder itself for a folder the user turned off, and
// downloads never go straight into the home folder.
std::string choose_download_folder(std::string_view configured, std::string_view home);

// One plain, visible file name from a server's suggestion: only its last path component;
// invalid UTF-8, control and direction-changing characters and the characters Windows
// forbids become "_"; leading and trailing dots and blanks go; a Windows device name gets
// a "_" in front; long names are shortened, keeping the extension.
std::string download_file_name(std::string_view suggested);

// The n-th name to try for a file name: the name itself for 0, else the number in
// brackets before the extension ("notes (2).txt").
std::string numbered_download_name(std::string_view name, unsigned n);

// What became of one try to create the file under a name.
enum class NameTry { Placed, Taken, Failed };

// Tries the suggestion's file name, then the numbered ones, until `place` places the file
// under one or fails; the name placed, or an error. `place` must create the file only if
// nothing of that name exists (atomically: a name taken in the meantime is Taken).
Result<std::string> place_download(std::string_view suggested,
                                   const std::function<NameTry(const std::string&)>& place);

}  // namespace umbra
