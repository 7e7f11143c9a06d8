#pragma once
// Window "main": the client's one window, created by the setup hook.
#include "umbra/app.hpp"
#include "umbra/error.hpp"

namespace zintu {

// The setup hook: creates window "main" with the start page, its title, sizes and
// background, the browser arguments, the page script and the navigation policy. The
// window build's error is returned unchanged.
umbra::Result<void> setup_main_window(umbra::App& app);

}  // namespace zintu
