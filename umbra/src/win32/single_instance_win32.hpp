#pragma once
// The single-instance hand-over on Windows: a named mutex decides which copy is the first;
// the first copy keeps a hidden message window that a later copy finds by class and name
// and sends its working directory and arguments to with WM_COPYDATA.
#include <memory>

#include "plugins/single_instance.hpp"

namespace umbra::win32 {

// The platform part of the plugin. Its window receives messages on the thread that called
// listen(), whenever that thread dispatches its window messages.
std::unique_ptr<single_instance::Platform> make_single_instance_platform();

}  // namespace umbra::win32
