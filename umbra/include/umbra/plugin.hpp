#pragma once
// Plugins extend the shell. They are initialised in the order they were added and
// told of the exit in the same order.
#include <string_view>

#include <nlohmann/json.hpp>

#include "umbra/error.hpp"
#include "umbra/url.hpp"
#include "umbra/window.hpp"

namespace umbra {

class AppHandle;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // At build, in the order added. `config` is the plugin's configuration (null: defaults).
  virtual Result<void> setup(AppHandle& app, const nlohmann::json& config) = 0;
  // Right after a window and its browser exist, inside the window's build.
  virtual void on_window_created(Window&) {}
  virtual void on_window_event(Window&, const WindowEvent&) {}
  // Asked after the window's own navigation hook allowed a navigation.
  virtual bool on_navigation(Window&, const Url&) { return true; }
  // When the event loop is about to end.
  virtual void on_exit(AppHandle&) {}
};

}  // namespace umbra
