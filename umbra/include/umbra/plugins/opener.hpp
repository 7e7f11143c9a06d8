#pragma once
// The opener: opens addresses with the user's default handler.
#include <memory>
#include <string_view>

#include "umbra/error.hpp"
#include "umbra/plugin.hpp"

namespace umbra {
class AppHandle;
}

namespace umbra::opener {

inline constexpr std::string_view kPluginName = "opener";

// The opener plugin with its defaults.
std::unique_ptr<Plugin> init();

// Opens `url` with the system's default handler; no program, no scope check. Opens that
// come faster than a player makes them (more than ten at once, then more than one a
// second) are refused and open nothing.
Result<void> open_in_system_browser(const AppHandle& app, std::string_view url);

}  // namespace umbra::opener
