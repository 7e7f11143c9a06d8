#pragma once
// Threads with an exact stack size and a name, on POSIX threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/platform.hpp"

namespace umbra::gtk {

// Starts `body` with exactly `stack_size` bytes of stack, named `name` (the system keeps
// at most 15 bytes of it: a longer name is cut there).
Result<std::unique_ptr<PlatformThread>> start_posix_thread(std::string name, std::size_t stack_size,
                                                           std::function<void()> body);

}  // namespace umbra::gtk
