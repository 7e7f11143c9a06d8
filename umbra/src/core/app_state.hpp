#pragma once
// What the running application holds, shared by the portable core and the platform
// backend: the context, the plugins in the order added, the program's hooks and the
// live windows. Lives on the UI thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/access_check.hpp"
#include "umbra/app.hpp"
#include "umbra/context.hpp"
#include "umbra/plugin.hpp"
#include "umbra/window.hpp"

namespace umbra {

class Backend;

struct AppState {
  AppContext context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandDispatcher dispatcher;
  SetupHook setup;
  std::unique_ptr<Backend> backend;
  std::vector<std::unique_ptr<Window>> windows;
  // The call endpoint: the per-run key every call must carry (empty: every call is
  // refused) and the access check over the context's grant.
  std::string call_key;
  std::unique_ptr<AccessControl> access;
  bool exit_requested = false;
  int exit_code = 0;

  Window* find_window(std::string_view label) const;
};

// The platform's part of the shell. The core decides what happens; the backend owns
// the event loop, creates the native windows and opens addresses.
class Backend {
 public:
  virtual ~Backend() = default;
  // Creates the event loop on the calling thread.
  virtual Result<void> start() = 0;
  // Runs the loop; `first_turn` runs once on its first turn. Returns after quit().
  virtual void run(const std::function<void()>& first_turn) = 0;
  // Makes run() return once the current event is done.
  virtual void quit() = 0;
  // Creates a window and its browser, shown, navigating to its page.
  virtual Result<std::unique_ptr<Window>> create_window(const std::shared_ptr<AppState>& state,
                                                        const WindowBuilder::Settings& settings) = 0;
  // Opens `url` with the user's default handler.
  virtual Result<void> open_uri(std::string_view url) = 0;
  // The origin this backend serves the shell's own pages from; a backend that serves
  // none answers an empty origin, which holds no page.
  virtual LocalOrigin local_origin() const { return {}; }
  // The user's folder for application data that follows the user (roaming).
  virtual Result<std::filesystem::path> roaming_data_folder() const {
    return fail("this platform has no roaming data folder");
  }
};

// Builds the application on `backend`: takes the context over, starts the event loop and
// initialises the plugins in the order they were added.
Result<App> build_app(std::vector<std::unique_ptr<Plugin>> plugins, CommandDispatcher dispatcher,
                      SetupHook setup, AppContext context, std::unique_ptr<Backend> backend);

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
