// The application builder on Windows.
#include <utility>

#include "core/app_state.hpp"
#include "umbra/app.hpp"
#include "win32/call_key_random.hpp"
#include "win32/win32_backend.hpp"

namespace umbra {

// The defaults are a dispatcher that returns false for every call and a setup that succeeds
// without doing anything. The call key is drawn here, but a failed draw is only reported by build.
Builder::Builder()
    : dispatcher_([](CommandCall&) { return false; }),
      setup_([](App&) -> Result<void> { return {}; }),
      call_key_(win32::draw_call_key()) {}

// Built on the Win32 backend.
Result<App> Builder::build(AppContext context) && {
  // A failed call-key draw stops the build before any app exists.
  if (!call_key_) return std::unexpected(call_key_.error());
  auto app = build_app(std::move(plugins_), std::move(dispatcher_), std::move(setup_), std::move(context),
                       std::make_unique<win32::Win32Backend>());
  // The key reaches the app state only when the app was built.
  if (app) app->handle().state()->call_key = std::move(*call_key_);
  return app;
}

}  // namespace umbra
