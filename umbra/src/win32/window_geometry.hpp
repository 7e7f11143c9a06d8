#pragma once
// The geometry and state of a Win32 top-level window, read and changed the way the shell's
// window operations (and the window-state store through them) need them. Sizes and
// positions are physical pixels; positions are in virtual-screen coordinates.
//
// Fullscreen is borderless over the window's monitor, without a change of display mode. What
// the window was before is kept in a FullscreenMemory, and while fullscreen the size and
// position queries answer that remembered geometry, just as the store keeps a maximized
// window's remembered size apart from its maximized one.
#include <windows.h>

#include "umbra/error.hpp"
#include "umbra/window.hpp"

namespace umbra::win32 {

// What a fullscreen window was before: its styles and its placement.
struct FullscreenMemory {
  bool active = false;
  LONG_PTR style = 0;
  LONG_PTR ex_style = 0;
  WINDOWPLACEMENT placement{};
};

// The frame and title bar a decorated window has.
inline constexpr LONG_PTR kDecorationStyle = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

Result<bool> is_maximized(HWND window);
Result<bool> is_minimized(HWND window);
Result<bool> is_visible(HWND window);
Result<bool> is_decorated(HWND window, const FullscreenMemory& fullscreen);
bool is_fullscreen(const FullscreenMemory& fullscreen);

// The client area's size, and the outer top-left corner; while fullscreen, those of the
// window as it was before.
Result<PhysicalSize> inner_size(HWND window, const FullscreenMemory& fullscreen);
Result<PhysicalPosition> outer_position(HWND window, const FullscreenMemory& fullscreen);

Result<void> set_decorations(HWND window, bool on);
Result<void> set_outer_position(HWND window, PhysicalPosition position);
// Sets the outer size that gives this client size with the window's frame.
Result<void> set_inner_size(HWND window, PhysicalSize size);
Result<void> maximize(HWND window);
Result<void> unminimize(HWND window);
Result<void> show(HWND window);
Result<void> set_focus(HWND window);
// On: borderless over the monitor the window is on. Off: back to the styles and placement
// it had (maximized again if it was).
Result<void> set_fullscreen(HWND window, FullscreenMemory& fullscreen, bool on);

}  // namespace umbra::win32
