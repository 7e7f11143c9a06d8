#pragma once
// Windows, each with exactly one embedded browser (webview).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "umbra/error.hpp"
#include "umbra/url.hpp"

namespace umbra {

class App;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalSize {
  double width = 0, height = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};

struct Monitor {
  std::optional<std::string> name;  // device name; a monitor may lack one
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  std::uint32_t refresh_hz = 0;     // 0 when the platform cannot tell
};

// The page a window opens: a page of the application served under the local origin,
// or an outside address.
struct WebviewUrl {
  enum class Kind { App, External } kind = Kind::App;
  std::string value;  // "index.html" for App, a full address for External
  static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  static WebviewUrl external(std::string url) { return {Kind::External, std::move(url)}; }
};

// Asked before every top-level navigation whose address parses; false keeps the
// current document.
using NavigationHook = std::function<bool(const Url&)>;

struct WindowEvent {
  enum class Kind { Moved, Resized, CloseRequested, Destroyed, Focused, Unfocused } kind;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized
};

// A live window. Owned by the shell; callers borrow it for the length of a call.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  virtual Result<void> set_decorations(bool on) = 0;
  virtual Result<void> set_position(PhysicalPosition) = 0;
  virtual Result<void> set_size(PhysicalSize) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;
  // The address the window's browser shows now.
  virtual std::string url() const = 0;
  // The title; the scale factor (physical pixels per logical pixel). Backends that
  // cannot tell answer an error.
  virtual Result<std::string> title() const { return fail("the window's title is not known"); }
  virtual Result<double> scale_factor() const { return fail("the window's scale is not known"); }
  // The browser-argument string the window's browser was given, unchanged.
  virtual std::string browser_args() const { return {}; }
};

class WindowBuilder {
 public:
  WindowBuilder(App& app, std::string label, WebviewUrl page);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);          // logical pixels
  WindowBuilder& min_inner_size(double width, double height);      // two separate constraints
  WindowBuilder& additional_browser_args(std::string args);
  WindowBuilder& initialization_script(std::string script, bool main_frame_only);
  WindowBuilder& background_color(Color color);                     // window and browser
  WindowBuilder& on_navigation(NavigationHook hook);
  // Creates the window on the UI thread, shown at its inner size, its browser
  // navigating to the page. Plugins' window-created hooks run inside.
  Result<Window*> build();

  struct Settings {
    std::string label;
    WebviewUrl page;
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<double> min_width, min_height;
    std::string browser_args;
    struct Script {
      std::string source;
      bool main_frame_only;
    };
    std::vector<Script> scripts;
    std::optional<Color> background;
    NavigationHook navigation;
  };

 private:
  App& app_;
  Settings settings_;
};

}  // namespace umbra
