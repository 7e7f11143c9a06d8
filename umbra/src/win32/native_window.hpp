#pragma once
// A top-level window of the shell on Win32: its title, its client area in logical pixels
// scaled by its monitor's scale, its minimum client size, its background colour and the
// default icon; the window events go to the core, the window operations to the geometry
// functions of window_geometry.hpp.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "win32/handles.hpp"
#include "win32/window_geometry.hpp"

namespace umbra::win32 {

// The window class every shell window is made of.
inline constexpr wchar_t kWindowClass[] = L"umbra-window";
// Registers the class once per process; false when it cannot be registered.
bool register_window_class();

// Told that a window is gone: the backend releases it on a later turn of the loop.
using ReleaseWindow = void (*)(Window* window, void* context);

class NativeWindow final : public Window {
 public:
  // Creates the window from the settings, shown at its inner size, with the default icon
  // of the context. The browser is not made here.
  static Result<std::unique_ptr<NativeWindow>> create(const std::shared_ptr<AppState>& state,
                                                       const WindowBuilder::Settings& settings,
                                                       ReleaseWindow release, void* release_context);
  ~NativeWindow() override;

  HWND handle() const { return window_.get(); }

  const std::string& label() const override { return label_; }
  Result<bool> is_fullscreen() const override;
  Result<void> set_fullscreen(bool on) override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_decorated() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<void> set_decorations(bool on) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  std::string url() const override { return {}; }  // no page is shown
  Result<std::string> title() const override;
  Result<double> scale_factor() const override;
  std::string browser_args() const override { return browser_args_; }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  NativeWindow(const std::shared_ptr<AppState>& state, const WindowBuilder::Settings& settings,
               ReleaseWindow release, void* release_context);
  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void apply_icon();
  void minimum_track_size(HWND window, MINMAXINFO& limits) const;
  void dispatch(const WindowEvent& event);

  std::weak_ptr<AppState> state_;
  std::string label_;
  std::string browser_args_;
  std::optional<double> min_width_, min_height_;
  ReleaseWindow release_;
  void* release_context_;
  // Released after the window that uses them.
  Owned<HBRUSH, DeleteGdiObject> background_;
  UniqueIcon icon_;
  UniqueWindow window_;
  FullscreenMemory fullscreen_;
  PhysicalPosition last_position_{};
  PhysicalSize last_size_{};
};

}  // namespace umbra::win32
