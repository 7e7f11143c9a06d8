// The application builder on Windows.
#include "core/app_state.hpp"
#include "umbra/app.hpp"
#include "win32/call_key_random.hpp"

namespace umbra {

Builder::Builder()
    : dispatcher_([](CommandCall&) { return false; }),
      setup_([](App&) -> Result<void> { return {}; }),
      call_key_(win32::draw_call_key()) {}

// The Windows backend has no event loop and no windows yet, so nothing is built on it.
Result<App> Builder::build(AppContext) && {
  if (!call_key_) return std::unexpected(call_key_.error());
  return fail("the Windows backend cannot run windows yet");
}

}  // namespace umbra
