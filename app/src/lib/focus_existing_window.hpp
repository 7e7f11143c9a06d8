#pragma once
// What the running client does when the program is started again.
#include <string>
#include <vector>

#include "umbra/app.hpp"

namespace zintu {

// Brings window "main" back from the taskbar and gives it focus; a hidden window stays
// hidden, and without window "main" nothing happens. The later start's arguments and
// working directory are not used.
void focus_existing_window(umbra::AppHandle app, std::vector<std::string> args, std::string cwd);

}  // namespace zintu
