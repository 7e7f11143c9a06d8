#include "src/lib/focus_existing_window.hpp"

#include "context/constants.hpp"

namespace zintu {

void focus_existing_window(umbra::AppHandle app, std::vector<std::string>, std::string) {
  umbra::Window* window = app.get_window(kMainWindowLabel);
  if (!window) return;
  // Either step may fail (the window is closing); there is nothing to do about it here.
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace zintu
