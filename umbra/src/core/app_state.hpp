#pragma once
// What the running application holds, shared by the portable core and the platform
// backend: the context, the plugins in the order added, the program's hooks, the
// platform and the live windows. Lives on the UI thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.hpp"
#include "umbra/access_check.hpp"
#include "umbra/app.hpp"
#include "umbra/context.hpp"
#include "umbra/plugin.hpp"
#include "umbra/window.hpp"

namespace umbra {

struct AppState {
  AppContext context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandDispatcher dispatcher;
  SetupHook setup;
  std::unique_ptr<Platform> platform;
  std::vector<std::unique_ptr<Window>> windows;
  // The call endpoint: the per-run key every call must carry (empty: every call is
  // refused) and the access check over the context's grant.
  std::string call_key;
  std::unique_ptr<AccessControl> access;
  bool exit_requested = false;
  int exit_code = 0;

  Window* find_window(std::string_view label) const;
};

// Builds the application on `platform`: takes the context over, starts the event loop and
// initialises the plugins in the order they were added. Pages' calls carry `call_key`
// (empty: every call is refused).
Result<App> build_app(std::vector<std::unique_ptr<Plugin>> plugins, CommandDispatcher dispatcher,
                      SetupHook setup, AppContext context, std::unique_ptr<Platform> platform,
                      std::string call_key = {});

// The application a handle or an App names (null for a handle of none). For the core and
// its tests; the program and the plugins go through AppHandle's own members.
const std::shared_ptr<AppState>& state_of(const AppHandle& app);
std::shared_ptr<AppState> state_of(const App& app);

// Called by the backend, on the UI thread.
// A window event: passed to the plugins in order.
void dispatch_window_event(AppState& state, Window& window, const WindowEvent& event);
// A window is gone for good: the Destroyed event goes to the plugins, the window is
// released, and when it was the last one the loop is told to end with code 0.
void window_destroyed(AppState& state, Window& window);
// Asks the window's navigation hook and then the plugins whether a top-level
// navigation to `address` may proceed. An address that does not parse proceeds.
bool allow_navigation(AppState& state, Window& window, const NavigationHook& hook,
                      std::string_view address);
// Ends the loop with `code` once the current event is done.
void request_exit(AppState& state, int code);

}  // namespace umbra
