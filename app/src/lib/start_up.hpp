#pragma once
// Process entry and start-up: assembles the shell, has the application context built on
// a thread of its own, builds the application and runs its event loop.
#include "umbra/assets.hpp"
#include "umbra/context.hpp"

namespace zintu {

// Builds the application context on a thread with an 8 MiB stack and waits for it; the
// finished record comes back by value. A thread that cannot start is fatal.
umbra::AppContext build_context_on_thread(umbra::EmbeddedAssets assets);

// Assembles and runs the client; the process ends inside, with the event loop's exit
// code or through the fatal path.
[[noreturn]] void run_client();

// The process entry.
[[noreturn]] void main_entry();

}  // namespace zintu
