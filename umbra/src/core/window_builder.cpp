// The window builder: collects a window's settings and has the backend create it.
#include <utility>

#include "core/app_state.hpp"
#include "umbra/app.hpp"
#include "umbra/window.hpp"

namespace umbra {

// The App's state is reached through a handle: the builder keeps only a reference.
WindowBuilder::WindowBuilder(App& app, std::string label, WebviewUrl page) : app_(app) {
  // Label and page are the only settings given here; the others keep their Settings defaults until
  // a setter changes them.
  settings_.label = std::move(label);
  settings_.page = std::move(page);
}

// Each setter overwrites any earlier value and returns the builder, so calls can chain; nothing
// reaches the backend before build().
WindowBuilder& WindowBuilder::title(std::string title) {
  settings_.title = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  settings_.inner_size = LogicalSize{width, height};
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  settings_.min_width = width;
  settings_.min_height = height;
  return *this;
}

WindowBuilder& WindowBuilder::additional_browser_args(std::string args) {
  settings_.browser_args = std::move(args);
  return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string script, bool main_frame_only) {
  // Scripts accumulate in the order they are added, each with its own main-frame flag, rather than
  // replacing one another.
  settings_.scripts.push_back({std::move(script), main_frame_only});
  return *this;
}

WindowBuilder& WindowBuilder::background_color(Color color) {
  settings_.background = color;
  return *this;
}

WindowBuilder& WindowBuilder::on_navigation(NavigationHook hook) {
  settings_.navigation = std::move(hook);
  return *this;
}

Result<Window*> WindowBuilder::build() {
  const std::shared_ptr<AppState> state = state_of(app_);
  // Labels are unique within the application: a duplicate fails before the backend creates
  // anything.
  if (state->find_window(settings_.label)) {
    return fail("a window labelled " + settings_.label + " already exists");
  }
  auto created = state->platform->create_window(state, settings_);
  if (!created) return std::unexpected(created.error());
  // The raw pointer is taken before the unique_ptr moves into the state's window list, which owns
  // the window from then on.
  Window* window = created->get();
  state->windows.push_back(std::move(*created));
  // Plugins are told only after the window is in the list, in plugin order.
  for (auto& plugin : state->plugins) plugin->on_window_created(*window);
  return window;
}

}  // namespace umbra
