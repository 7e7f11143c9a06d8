// The running application, its handle and the event-loop life cycle.
#include <algorithm>
#include <utility>

#include "core/app_state.hpp"
#include "umbra/app.hpp"
#include "umbra/fatal.hpp"

namespace umbra {

// Linear search by label that returns the first match, or null when none matches.
Window* AppState::find_window(std::string_view label) const {
  for (const auto& window : windows) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

Window* AppHandle::get_window(std::string_view label) const {
  return state_ ? state_->find_window(label) : nullptr;
}

// Requires a handle that names an application.
const AppContext& AppHandle::context() const { return state_->context; }

Plugin* AppHandle::plugin(std::string_view name) const {
  if (!state_) return nullptr;
  for (const auto& plugin : state_->plugins) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

// Returns an empty LocalOrigin when there is no application or no platform.
LocalOrigin AppHandle::local_origin() const {
  return state_ && state_->platform ? state_->platform->local_origin() : LocalOrigin{};
}

void AppHandle::exit(int code) const {
  if (state_) request_exit(*state_, code);
}

// Yields a handle only while the application state is still alive; afterwards it yields nothing.
std::optional<AppHandle> AppHandle::Weak::lock() const {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  return AppHandle(std::move(state));
}

const std::shared_ptr<AppState>& state_of(const AppHandle& app) { return app.state_; }

std::shared_ptr<AppState> state_of(const App& app) { return state_of(app.handle()); }

Platform* platform_of(const AppHandle& app) {
  const auto& state = state_of(app);
  return state ? state->platform.get() : nullptr;
}

App::App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return AppHandle(state_); }

int App::run() {
  AppState& state = *state_;
  // platform->run returns only when the loop ends. A failed setup is passed to fatal with its
  // message instead of being returned.
  state.platform->run([this] {
    // The setup hook runs once, before any other application code in the loop.
    if (auto done = state_->setup(*this); !done) fatal("Failed to setup app", done.error().message);
  });

  // The loop has ended: the plugins hear of it in the order added, then everything the
  // shell holds is released, windows first.
  AppHandle handle(state_);
  for (auto& plugin : state.plugins) plugin->on_exit(handle);
  // Moving the vectors out first means state.windows and state.plugins are already empty while the
  // destructors run.
  auto windows = std::move(state.windows);
  windows.clear();
  auto plugins = std::move(state.plugins);
  plugins.clear();
  return state.exit_code;
}

void request_exit(AppState& state, int code) {
  // Only the first request counts: its code is kept and quit is called once, and later codes are
  // ignored.
  if (state.exit_requested) return;
  state.exit_requested = true;
  state.exit_code = code;
  state.platform->quit();
}

void dispatch_window_event(AppState& state, Window& window, const WindowEvent& event) {
  for (auto& plugin : state.plugins) plugin->on_window_event(window, event);
}

void window_destroyed(AppState& state, Window& window) {
  // Plugins hear Destroyed before the window is released, so they can still use it.
  dispatch_window_event(state, window, WindowEvent{WindowEvent::Kind::Destroyed, {}, {}});
  const auto found = std::ranges::find_if(
      state.windows, [&](const std::unique_ptr<Window>& held) { return held.get() == &window; });
  if (found == state.windows.end()) return;
  // The window leaves the list before its destructor runs, so the list never holds a dying window.
  std::unique_ptr<Window> gone = std::move(*found);
  state.windows.erase(found);
  gone.reset();
  // Closing the last window ends with 0 unless an exit was already requested, in which case the
  // earlier code stands.
  if (state.windows.empty()) request_exit(state, 0);
}

bool allow_navigation(AppState& state, Window& window, const NavigationHook& hook,
                      std::string_view address) {
  auto url = parse_url(address);
  // Unparseable addresses proceed without asking the hook or the plugins.
  if (!url) return true;
  // The window's hook is asked first, then the plugins in order. The first false stops the rest.
  if (hook && !hook(*url)) return false;
  for (auto& plugin : state.plugins) {
    if (!plugin->on_navigation(window, *url)) return false;
  }
  return true;
}

}  // namespace umbra
