#pragma once
// The single-instance hand-over: the first copy of the program keeps running; a later
// copy hands its working directory and arguments to it and ends with exit code 0.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/plugin.hpp"

namespace umbra {
class AppHandle;
}

namespace umbra::single_instance {

inline constexpr std::string_view kPluginName = "single-instance";

// Runs in the first copy, on the UI thread, for each hand-over from a later copy: the
// later copy's arguments (its program path first) and its working directory.
using Callback = std::function<void(AppHandle, std::vector<std::string> args, std::string cwd)>;

// The plugin; add it before every other plugin so that a later copy ends before any
// other plugin has done anything. Its objects are named from the application identifier.
std::unique_ptr<Plugin> init(Callback callback);

}  // namespace umbra::single_instance
