// The shell's "webview" commands that pages may call: which browsers there are and where
// a browser sits in its window. Each window holds exactly one browser, labelled like the
// window, filling the window's client area.
#include <string_view>

#include "core/command_dispatch.hpp"

namespace umbra {

bool run_webview_owner(CommandCall& call, std::string_view command) {
  if (command == "get_all_webviews") {
    const auto& state = state_of(call.app);
    if (!state) {
      call.reject("the application is not running");
      return true;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& window : state->windows) {
      list.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
    }
    call.resolve(std::move(list));
  } else if (command == "webview_position") {
    auto window = call.webview_window();
    if (!window) {
      call.reject(window.error().message);
    } else {
      call.resolve({{"x", 0}, {"y", 0}});  // the browser starts at the client area's corner
    }
  } else if (command == "webview_size") {
    auto window = call.webview_window();
    auto size = window ? (*window)->inner_size() : Result<PhysicalSize>(std::unexpected(window.error()));
    if (!size) {
      call.reject(size.error().message);
    } else {
      call.resolve({{"width", size->width}, {"height", size->height}});
    }
  } else if (command == "internal_toggle_devtools") {
    call.reject("developer tools are not available in this shell");
  } else {
    return false;
  }
  return true;
}

}  // namespace umbra
