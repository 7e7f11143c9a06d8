#pragma once
// Threads with an exact stack size and a name, on the runtime's POSIX threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/platform.hpp"

namespace umbra::win32 {

// Starts `body` on a stack whose reservation is exactly `stack_size` bytes, described as
// `name`.
Result<std::unique_ptr<PlatformThread>> start_thread(std::string name, std::size_t stack_size,
                                                     std::function<void()> body);

}  // namespace umbra::win32
