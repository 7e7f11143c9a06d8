#pragma once
// The names the shell makes from the application identifier: the one check of the
// identifier, and every folder and system object named from it. Nothing else joins the
// identifier to a folder or adds a suffix to it.
#include <filesystem>
#include <string_view>

#include "core/platform.hpp"
#include "plugins/single_instance.hpp"
#include "umbra/error.hpp"

namespace umbra {

// The longest identifier taken, in bytes: with the longest suffix added it still names a
// file on every file system the shell runs on.
inline constexpr std::size_t kMaxIdentifierLength = 200;

// Whether `identifier` can name a folder and a system object as one plain component on
// every platform: 1 to kMaxIdentifierLength ASCII letters, digits, '.', '-' and '_', not
// beginning or ending with '.' (so never "." or ".."), and no device name of Windows (CON,
// NUL, COM1, ...) before its first '.'. A refused identifier is an error that says why.
Result<void> check_identifier(std::string_view identifier);

// The application's own folder inside the user's folder `which`: <user folder>/<identifier>.
Result<std::filesystem::path> app_folder(const Platform& platform, UserFolder which,
                                         std::string_view identifier);

}  // namespace umbra

namespace umbra::single_instance {

// The names of the hand-over's objects: the lock "<identifier>-sim", the endpoint's class
// "<identifier>-sic" and the endpoint "<identifier>-siw".
Result<Names> names_for(std::string_view identifier);

}  // namespace umbra::single_instance
